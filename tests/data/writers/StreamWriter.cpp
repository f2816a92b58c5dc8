// A writer that goes around the checked writer: the check must find it.
void save (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);
    out.writeText (text, false, false, nullptr);
}
