#pragma once
// The process-wide translation tables as every test process starts: no language loaded.

namespace zq::test {

// Empties the tables (a resource folder without them is read); the resource folder stays as
// it was. Tests that load a language call it at their end, so that the later tests of the
// process read the same texts whatever ran before them.
void EmptyTranslationTables();

// Empties the tables when it goes, also when the test stopped at a failed assertion.
class TranslationTablesReset {
public:
    TranslationTablesReset() = default;
    TranslationTablesReset(const TranslationTablesReset&) = delete;
    TranslationTablesReset& operator=(const TranslationTablesReset&) = delete;
    ~TranslationTablesReset() { EmptyTranslationTables(); }
};

}  // namespace zq::test
