// Clearing the printer's SD card. A network-generation printer clears it itself; an older
// printer gets its 99 data blocks zeroed, its material record renewed and its ten job slots
// emptied.

#include <array>
#include <cstdint>

#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/link/link_commands.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "toolpath/print_material.h"

namespace {

constexpr int kSdBlockBytes = 60;
constexpr int kDataBlocks = 99;
constexpr int kFirstJobSlotBlock = 100;
constexpr int kJobSlots = 10;
constexpr int kRenewedMaterialGrams = 500;

}  // namespace

int CPrintModel::ClearSD() {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterCtrl* printer = PrinterCtrl::instance();
    if (config->IsNewPrinter()) {
        const int code = printer->Wendlo_ResetSDCard();
        config->UpdatePrinterInformation(false);
        return code;
    }
    const std::array<std::uint8_t, kSdBlockBytes> zeros{};
    for (int block = 0; block < kDataBlocks; ++block) {
        const int code = printer->WriteSDBlock(block, kSdBlockBytes, zeros.data());
        // The printer call has pushed and logged its failure.
        if (code != 0) return code;
    }
    config->UpdatePrinterInformation(false);
    const auto materials = config->MaterialsCopy();
    if (!materials.empty()) config->SaveMaterial(materials.front().b1, kRenewedMaterialGrams);
    DeleteAllPrintJobSlots(false);
    return 0;
}

void CPrintModel::DeleteAllPrintJobSlots(bool prompt) {
    CPrintConfig* config = CPrintConfig::instance();
    if (config->IsNewPrinter()) return;
    // Through the link directly: the callers hold no other printer traffic at this point.
    const std::array<std::uint8_t, kSdBlockBytes> zeros{};
    for (int slot = 0; slot < kJobSlots; ++slot)
        ::WriteSDBlock(kFirstJobSlotBlock + slot, kSdBlockBytes, zeros.data());
    if (prompt)
        config->CallPageFunction("SYNC.promptMessageCustom",
                                 {WStringToString(TranslateText(L"Delete all printjob slot"))});
}
