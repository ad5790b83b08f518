#include <gtest/gtest.h>

#include "printjob/print_config.h"

namespace {

struct ModelCase {
    int code;
    int index;
    const char* name;
    const char* distributorName;
    const char* key;
    const char* distributorKey;
};

class PrinterModelTable : public ::testing::TestWithParam<ModelCase> {};

TEST_P(PrinterModelTable, CodeGivesItsRow) {
    const ModelCase& c = GetParam();
    CPrintConfig* config = CPrintConfig::instance();
    int index = 99;
    std::string name, key;
    config->LookupPrinterModel(c.code, false, index, name, key);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(key, c.key);
    config->LookupPrinterModel(c.code, true, index, name, key);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(name, c.distributorName);
    EXPECT_EQ(key, c.distributorKey);
    int only = 99;
    config->GetModelIndexOfType(c.code, only);
    EXPECT_EQ(only, c.index);
    config->GetModelDisplayNameOfType(c.code, name);
    EXPECT_EQ(name, c.name);
    config->GetModelKeyOfType(c.code, key, true);
    EXPECT_EQ(key, c.distributorKey);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, PrinterModelTable,
    ::testing::Values(ModelCase{10001, 0, "ZQ Alto", "P179", "ZQ", "P179"},
                      ModelCase{10002, 0, "ZQ Alto", "P179", "ZQ", "P179"},
                      ModelCase{10006, 0, "ZQ Alto", "P179", "ZQ", "P179"},
                      ModelCase{10102, 0, "ZQ Alto", "P179", "ZQ", "P179"},
                      ModelCase{10007, 1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
                      ModelCase{10008, 1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
                      ModelCase{10107, 1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
                      ModelCase{10108, 1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
                      ModelCase{10109, 1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
                      ModelCase{10110, 1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
                      ModelCase{10113, 2, "ZQ Alto 3", "ZQ Alto 3", "ZQ_ALTO_3", "ZQ_ALTO_3"},
                      ModelCase{10003, 3, "ZQ Petit", "ZQ Petit", "ZQ_PETIT", "ZQ_PETIT"},
                      ModelCase{10005, 3, "ZQ Petit", "ZQ Petit", "ZQ_PETIT", "ZQ_PETIT"},
                      ModelCase{10103, 3, "ZQ Petit", "ZQ Petit", "ZQ_PETIT", "ZQ_PETIT"},
                      ModelCase{10104, 3, "ZQ Petit", "ZQ Petit", "ZQ_PETIT", "ZQ_PETIT"},
                      ModelCase{10112, 4, "ZQ Petit 2", "P100", "ZQ_PETIT_2", "P100"},
                      ModelCase{10135, 5, "ZQ Petit 3", "ZQ Petit 3", "ZQ_PETIT_3", "ZQ_PETIT_3"},
                      ModelCase{10004, 6, "ZQ Crate", "P500", "ZQ_CRATE", "P500"},
                      ModelCase{10105, 6, "ZQ Crate", "P500", "ZQ_CRATE", "P500"},
                      ModelCase{10114, 7, "ZQ Crate+", "P500+", "ZQ_CRATE_PLUS", "P500_PLUS"},
                      ModelCase{10111, 8, "Lumra", "Lumra", "ZQ_LUMRA", "ZQ_LUMRA"},
                      ModelCase{10115, 9, "ZQ430", "P+6", "ZQ_430", "P+6"},
                      ModelCase{10116, 10, "R7", "R7", "ZQ_R7", "ZQ_R7"},
                      ModelCase{10117, 11, "ZQ420", "ZQ420", "ZQ_420", "ZQ_420"},
                      ModelCase{10120, 12, "ZQ435", "ZQ435", "ZQ_435", "ZQ_435"},
                      ModelCase{10118, 13, "ZQ460", "ZQ460", "ZQ_460", "ZQ_460"},
                      ModelCase{10119, 14, "Lumra_2", "Lumra_2", "ZQ_LUMRA_2", "ZQ_LUMRA_2"},
                      ModelCase{10121, -2, "ERROR", "ERROR", "ERROR", "ERROR"},
                      ModelCase{0, -2, "ERROR", "ERROR", "ERROR", "ERROR"}));

TEST(DistributorEdition, EightByteSerialUnlessLumra) {
    CPrintConfig* config = CPrintConfig::instance();
    EXPECT_TRUE(config->IsOskeraSN("12345678", 10108));
    EXPECT_FALSE(config->IsOskeraSN("12345678", 10111));
    EXPECT_FALSE(config->IsOskeraSN("123456789", 10108));
    EXPECT_FALSE(config->IsOskeraSN("1234567", 10108));
}

}  // namespace
