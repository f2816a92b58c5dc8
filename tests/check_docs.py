#!/usr/bin/env python3
"""Checks that the README and docs/ name only what exists, and stay readable.

    check_docs.py ROOT [FILE...]

FILEs default to ROOT/README.md and ROOT/docs/*.md. Names are looked up in the tree at ROOT:

- a backticked path is written from the repository root (`src/frame/PresetWork.h`,
  `scripts/test.sh`, `tests/<folder>` up to its placeholder); paths under build folders, the home
  folder or absolute ones are the build's or the system's and are not looked up;
- a backticked script or source file name without a folder (`measure.py`) exists somewhere;
- a GoogleTest name is `Suite.Name`, `Suite.*` for a whole suite, or `Suite.Prefix*` (or `…`)
  for a family; `…End` after a `Suite.Name` in the same file is another test of that suite whose
  name ends so (written full names are clearer); a CTest name starts with its lower-case prefix (`layers.graph.noCycle`,
  `tools.KitLevels*`, `<folder>.all`);
- `BM_Name` (and `BM_Prefix*`, `BM_Name/args`) is a benchmark in bench/;
- `test_x` and `brumvelt_x` are targets the CMake files define;
- a relative markdown link leads to an existing file and, with `#anchor`, to one of its headings.

Every paragraph (a list item or a table row counts as one) is at most 1,000 characters, and the
README is under 12,000 bytes. Each fault is printed as FILE:LINE: message; the exit status is 1
when there is any.
"""
import os
import re
import sys

PARAGRAPH_LIMIT = 1000
README_LIMIT = 12000
SOURCE_EXTENSIONS = ('.h', '.cpp', '.py', '.sh', '.cmake', '.lua', '.supp', '.patch', '.md', '.txt')
SKIPPED_DIRS = {'.git'}


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


class Tree:
    """What the tree at root defines: files, tests, benchmarks and targets."""

    def __init__(self, root):
        self.root = root
        self.basenames = set()
        self.gtests = {}          # suite -> set of names
        self.ctest_names = set()  # concrete CTest names
        self.ctest_patterns = []  # CTest names made with CMake variables, as regexes
        self.benchmarks = set()
        self.targets = set()
        self.target_patterns = []
        subsystems = sorted(d for d in os.listdir(os.path.join(root, 'src'))
                            if os.path.isdir(os.path.join(root, 'src', d)))
        cmake_texts = []
        for folder, dirs, files in os.walk(root):
            rel = os.path.relpath(folder, root)
            top = rel.split(os.sep)[0]
            if top in SKIPPED_DIRS or top.startswith('build'):
                dirs[:] = []
                continue
            for name in files:
                self.basenames.add(name)
                path = os.path.join(folder, name)
                if name == 'CMakeLists.txt' or name.endswith('.cmake'):
                    cmake_texts.append(read(path))
                elif name.endswith('.cpp') and top == 'tests':
                    for suite, test in re.findall(r'\bTEST(?:_F|_P)?\s*\(\s*(\w+)\s*,\s*(\w+)', read(path)):
                        self.gtests.setdefault(suite, set()).add(test)
                elif name.endswith('.cpp') and top == 'bench':
                    self.benchmarks.update(re.findall(r'\bBENCHMARK\w*\s*\(\s*(BM_\w+)', read(path)))
        prefixes = set()
        for text in cmake_texts:
            for name in re.findall(r'add_test\s*\(\s*NAME\s+([^\s)]+)', text):
                self.add_ctest_name(name, subsystems)
            for target, prefix in re.findall(r'bv_add_gtest\s*\(\s*(\S+)\s+(\S+)', text):
                prefixes.update(self.expand(prefix, subsystems))
            variables = dict(re.findall(r'\bset\s*\(\s*(\w+)\s+"?([\w${}]+)"?\s*\)', text))
            for target in re.findall(r'(?:add_executable|add_library|add_custom_target|juce_add_plugin)'
                                     r'\s*\(\s*([^\s)]+)', text):
                target = re.sub(r'^\$\{(\w+)\}$', lambda m: variables.get(m.group(1), m.group(0)), target)
                self.targets.update(self.expand(target, subsystems))
        for prefix in prefixes:
            self.ctest_names.add(prefix + '.all')
            for suite, tests in self.gtests.items():
                self.ctest_names.update(f'{prefix}.{suite}.{test}' for test in tests)

    @staticmethod
    def expand(name, subsystems):
        """A name made with ${sub} or ${folder} stands for one name per subsystem (the folders
        under src/, which tests/ mirrors); other variables stay."""
        for variable in ('${sub}', '${folder}'):
            if variable in name:
                return {name.replace(variable, s) for s in subsystems}
        return {name}

    def add_ctest_name(self, name, subsystems):
        for n in self.expand(name, subsystems):
            if '${' in n:
                self.ctest_patterns.append(re.compile(
                    '.'.join(r'\w+' if '${' in part else re.escape(part) for part in n.split('.')) + '$'))
            else:
                self.ctest_names.add(n)

    def path_exists(self, path):
        return os.path.exists(os.path.join(self.root, path))


def name_pattern(token):
    """A regex for a written name: `*` and `…` end a prefix, `<x>` is one name part."""
    out = ''
    for piece in re.split(r'(\*|…|<[^>]*>)', token):
        if piece in ('*', '…'):
            out += '.*'
        elif piece.startswith('<'):
            out += r'[^.]+'
        else:
            out += re.escape(piece)
    return re.compile(out + '$')


def check_gtest(tree, token):
    suite, _, rest = token.partition('.')
    if suite not in tree.gtests:
        return f'no test suite {suite} in tests/ (for `{token}`)'
    pattern = name_pattern(rest)
    if not any(pattern.match(t) for t in tree.gtests[suite]):
        return f'no test `{token}` in tests/ (suite {suite} has no test of that name)'
    return None


def check_ctest(tree, token):
    pattern = name_pattern(token)
    if any(pattern.match(n) for n in tree.ctest_names):
        return None
    if not re.search(r'[*…<]', token) and any(p.match(token) for p in tree.ctest_patterns):
        return None
    return f'no CTest test `{token}` (neither add_test nor a GoogleTest case under a test prefix)'


def check_benchmark(tree, token):
    name = token.split('/')[0]
    pattern = name_pattern(name)
    if not any(pattern.match(b) for b in tree.benchmarks):
        return f'no benchmark `{name}` in bench/'
    return None


def check_path(tree, word):
    word = word.rstrip('.,;:')
    if word.startswith(('./build', 'build', '~', '/', '$')) or '://' in word:
        return None
    checked = word.split('<')[0].split('{')[0].split('[')[0]
    if not checked:
        return None
    if tree.path_exists(checked):
        return None
    if tree.path_exists(os.path.join('src', checked)):
        return f'path `{word}` is written from src/: write `src/{word}`'
    return f'path `{word}` does not exist in the tree'


def looks_like_path(tree, word):
    """A word with a slash whose first folder is one of the tree's (or of src/), or that names
    a source file; `scenario/rate/block/quality` is no path."""
    if '=' in word or '://' in word or word.startswith('-') or '/' not in word:
        return False
    first = word.split('/')[0]
    return first in ('.', '..', '~', 'build') or first.startswith('build') or \
        tree.path_exists(first) or tree.path_exists(os.path.join('src', first)) or \
        word.rstrip('.,;:').endswith(SOURCE_EXTENSIONS)


def check_token(tree, span, last_suite):
    """Problems with one backticked span; last_suite is a list holding the suite named last."""
    span = span.strip()
    if re.fullmatch(r'…\w+', span):
        suite = last_suite[0]
        if suite is None:
            return [f'`{span}` follows no `Suite.Name` to shorten']
        if not any(t.endswith(span[1:]) for t in tree.gtests.get(suite, ())):
            return [f'no test of suite {suite} ends with `{span[1:]}` (for `{span}`)']
        return []
    if span.startswith(('/', '~', 'http')):
        return []
    if re.fullmatch(r'BM_[\w*…]+(/[\w/]*)?', span):
        return [check_benchmark(tree, span)]
    if re.fullmatch(r'[A-Z]\w*\.(\*|[A-Za-z_]\w*[*…]?)', span):
        if not span.endswith(SOURCE_EXTENSIONS):
            last_suite[0] = span.split('.')[0]
            return [check_gtest(tree, span)]
    if re.fullmatch(r'(<\w+>\.all|[a-z][a-z_0-9]*(\.[\w<>]+)*\.([\w<>]+[*…]?|\*))', span) and \
            not span.endswith(SOURCE_EXTENSIONS) and '.' in span:
        return [check_ctest(tree, span)]
    if re.fullmatch(r'(test|brumvelt)_\w+', span) or span in ('brumvelt',):
        if span not in tree.targets:
            return [f'no CMake target `{span}`']
        return []
    problems = []
    for word in span.split():
        if looks_like_path(tree, word):
            problems.append(check_path(tree, word))
        elif '/' not in word and '=' not in word and word.endswith(SOURCE_EXTENSIONS) \
                and re.fullmatch(r'[\w.\-]+', word):
            if word not in tree.basenames:
                problems.append(f'file `{word}` exists nowhere in the tree')
    return problems


def slug(heading):
    text = re.sub(r'`', '', heading.strip().lower())
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def paragraphs(lines):
    """(line number, text) of each paragraph, list item and table row outside code blocks."""
    current, start, fenced = [], 0, False
    for number, line in enumerate(lines, 1):
        if line.startswith('```'):
            fenced = not fenced
            if current:
                yield start, ' '.join(current)
            current = []
            continue
        if fenced:
            continue
        stripped = line.strip()
        starts_item = re.match(r'(\s*)([-*]|\d+\.)\s', line) or stripped.startswith('|') or stripped.startswith('#')
        if not stripped or starts_item:
            if current:
                yield start, ' '.join(current)
            current = []
        if stripped:
            if not current:
                start = number
            current.append(stripped)
            if stripped.startswith(('|', '#')):
                yield start, ' '.join(current)
                current = []
    if current:
        yield start, ' '.join(current)


def check_file(tree, path, shown):
    problems = []
    text = read(path)
    lines = text.split('\n')
    if os.path.basename(path) == 'README.md':
        size = len(text.encode('utf-8'))
        if size >= README_LIMIT:
            problems.append(f'{shown}: the README is {size} bytes (limit: under {README_LIMIT})')
    for number, paragraph in paragraphs(lines):
        if len(paragraph) > PARAGRAPH_LIMIT:
            problems.append(f'{shown}:{number}: paragraph of {len(paragraph)} characters '
                            f'(limit {PARAGRAPH_LIMIT}): "{paragraph[:60]}..."')
    fenced = False
    last_suite = [None]
    for number, line in enumerate(lines, 1):
        if line.startswith('```'):
            fenced = not fenced
            continue
        if fenced:
            continue
        for span in re.findall(r'`([^`]+)`', line):
            problems += [f'{shown}:{number}: {p}' for p in check_token(tree, span, last_suite) if p]
        for target in re.findall(r'\]\(([^)\s]+)\)', line):
            if re.match(r'[a-z]+:', target):
                continue
            file_part, _, anchor = target.partition('#')
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.isfile(linked):
                problems.append(f'{shown}:{number}: link `{target}` leads to no file')
            elif anchor:
                headings = {slug(h) for h in re.findall(r'^#+\s+(.*)$', read(linked), re.M)}
                if anchor not in headings:
                    problems.append(f'{shown}:{number}: link `{target}`: no heading "#{anchor}" in {file_part or shown}')
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    files = argv[2:]
    if not files:
        docs = os.path.join(root, 'docs')
        files = [os.path.join(root, 'README.md')] + sorted(
            os.path.join(docs, f) for f in os.listdir(docs) if f.endswith('.md'))
    tree = Tree(root)
    problems = []
    for path in files:
        problems += check_file(tree, path, os.path.relpath(path, root))
    for p in problems:
        print(p)
    if problems:
        print(f"documentation problems: {len(problems)}.")
        return 1
    print(f'{len(files)} documentation files: every name exists, every paragraph is short enough')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
