// The printer model table: system type code to model index, display names and model keys,
// and the distributor-edition rule.

#include <cstring>

#include "printjob/print_config.h"

namespace {

// The caller's edition picks which name and key of a row is used. A model without a distributor
// label repeats its standard texts, so its output is the same in both editions.
struct PrinterModelRow {
    int index;
    const char* name;
    const char* distributorName;
    const char* key;
    const char* distributorKey;
};

// RowOfType picks rows by position while callers receive the index member, so the two must stay
// equal: append new models at the end. Name and key are not interchangeable, as row 7 shows with
// "P500+" against "P500_PLUS".
constexpr PrinterModelRow kModels[] = {
    {0, "ZQ Alto", "P179", "ZQ", "P179"},
    {1, "ZQ Alto 2", "P180", "ZQ_ALTO_2", "P180"},
    {2, "ZQ Alto 3", "ZQ Alto 3", "ZQ_ALTO_3", "ZQ_ALTO_3"},
    {3, "ZQ Petit", "ZQ Petit", "ZQ_PETIT", "ZQ_PETIT"},
    {4, "ZQ Petit 2", "P100", "ZQ_PETIT_2", "P100"},
    {5, "ZQ Petit 3", "ZQ Petit 3", "ZQ_PETIT_3", "ZQ_PETIT_3"},
    {6, "ZQ Crate", "P500", "ZQ_CRATE", "P500"},
    {7, "ZQ Crate+", "P500+", "ZQ_CRATE_PLUS", "P500_PLUS"},
    {8, "Lumra", "Lumra", "ZQ_LUMRA", "ZQ_LUMRA"},
    {9, "ZQ430", "P+6", "ZQ_430", "P+6"},
    {10, "R7", "R7", "ZQ_R7", "ZQ_R7"},
    {11, "ZQ420", "ZQ420", "ZQ_420", "ZQ_420"},
    {12, "ZQ435", "ZQ435", "ZQ_435", "ZQ_435"},
    {13, "ZQ460", "ZQ460", "ZQ_460", "ZQ_460"},
    {14, "Lumra_2", "Lumra_2", "ZQ_LUMRA_2", "ZQ_LUMRA_2"},
};
constexpr PrinterModelRow kUnknownModel = {-2, "ERROR", "ERROR", "ERROR", "ERROR"};

// Several type codes can share a row: 10001 and 10102 both give row 0. An unlisted code yields
// kUnknownModel, so there is always a row to read, and its index -2 is how a caller recognises the
// case. The reference points into static tables and stays valid.
const PrinterModelRow& RowOfType(int systemType) {
    switch (systemType) {
        case 10001:
        case 10002:
        case 10006:
        case 10102:
            return kModels[0];
        case 10007:
        case 10008:
        case 10107:
        case 10108:
        case 10109:
        case 10110:
            return kModels[1];
        case 10113:
            return kModels[2];
        case 10003:
        case 10005:
        case 10103:
        case 10104:
            return kModels[3];
        case 10112:
            return kModels[4];
        case 10135:
            return kModels[5];
        case 10004:
        case 10105:
            return kModels[6];
        case 10114:
            return kModels[7];
        case 10111:
            return kModels[8];
        case 10115:
            return kModels[9];
        case 10116:
            return kModels[10];
        case 10117:
            return kModels[11];
        case 10120:
            return kModels[12];
        case 10118:
            return kModels[13];
        case 10119:
            return kModels[14];
        default:
            return kUnknownModel;
    }
}

}  // namespace

// Type 10112 gives index 4 with "P100" and "P100" for the distributor edition, otherwise "ZQ Petit
// 2" and "ZQ_PETIT_2".
void CPrintConfig::LookupPrinterModel(int systemType, bool distributorEdition, int& modelIndex,
                                      std::string& displayName, std::string& modelKey) {
    const PrinterModelRow& row = RowOfType(systemType);
    modelIndex = row.index;
    displayName = distributorEdition ? row.distributorName : row.name;
    modelKey = distributorEdition ? row.distributorKey : row.key;
}

void CPrintConfig::GetModelIndexOfType(int systemType, int& modelIndex) {
    modelIndex = RowOfType(systemType).index;
}

void CPrintConfig::GetModelDisplayNameOfType(int systemType, std::string& displayName) {
    displayName = RowOfType(systemType).name;
}

void CPrintConfig::GetModelKeyOfType(int systemType, std::string& modelKey, bool distributorEdition) {
    const PrinterModelRow& row = RowOfType(systemType);
    modelKey = distributorEdition ? row.distributorKey : row.key;
}

void CPrintConfig::GetCurPrinterDisplayName(std::string& displayName) {
    std::string serial;
    // A failed read leaves an empty serial, which cannot pass the length test of IsOskeraSN, so
    // the standard name is shown.
    if (GetPrinterSN(serial, true) != 0) serial.clear();
    const int type = PrinterInfoCopy().m_nSystemType;
    const PrinterModelRow& row = RowOfType(type);
    displayName = IsOskeraSN(serial, type) ? row.distributorName : row.name;
}

// Only the length of the serial counts, not its characters. Type 10111 is excluded even with eight
// characters; its row holds equal texts for both editions.
bool CPrintConfig::IsOskeraSN(const std::string& serial, int systemType) {
    return serial.size() == 8 && systemType != 10111;
}
