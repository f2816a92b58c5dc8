# Every file the product writes goes through CheckedWriter (src/parameters/CheckedWriter.*):
# fails when a source under SOURCE_DIR/src writes a file another way. With FILE set, checks
# that one file instead (the test of this check uses it).
if(FILE)
    set(sources "${FILE}")
else()
    file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
    list(FILTER sources EXCLUDE REGEX "/src/parameters/CheckedWriter\\.(cpp|h)$")
endif()

set(pattern "FileOutputStream|TemporaryFile|[.>](replaceWithText|replaceWithData|appendText|appendData|writeToFile) \\(|XmlElement::writeTo|->writeTo \\(")
set(found "")

foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT line MATCHES "^//")
            string(APPEND found "\n  ${source}: ${line}")
        endif()
    endforeach()
endforeach()

if(found)
    message(FATAL_ERROR "files written around CheckedWriter:${found}")
endif()
message(STATUS "every write goes through CheckedWriter")
