/*
 * Maps column names to the members of PrintParamsInfo through one constant table. The table is
 * walked whole by callers of PrintParamsFields, while PrintParamsFieldByName searches it and hands
 * back a pointer into the caller's record.
 */
#include "params/print_params_info.h"

namespace {

// The member's spelling becomes the column name, so renaming a member, even to correct its
// spelling, also changes the text that lookups must use.
#define ZQ_FIELD(name) \
    { #name, &PrintParamsInfo::name }
// The size comes from the header. A row too few would compile and leave a null name, which the
// comparison in PrintParamsFieldByName would then read.
constexpr PrintParamsField kFields[kPrintParamsFieldCount] = {
    ZQ_FIELD(printer_type),
    ZQ_FIELD(nozzle_diameter),
    ZQ_FIELD(layer_thinckness),
    ZQ_FIELD(loop_line),
    ZQ_FIELD(infill_line),
    ZQ_FIELD(support_line),
    ZQ_FIELD(overlap),
    ZQ_FIELD(scan_speed),
    ZQ_FIELD(infill_speed),
    ZQ_FIELD(support_speed),
    ZQ_FIELD(joggle_speed),
    ZQ_FIELD(scan_aspeed),
    ZQ_FIELD(infill_aspeed),
    ZQ_FIELD(support_aspeed),
    ZQ_FIELD(joggle_aspeed),
    ZQ_FIELD(basic_send_rate),
    ZQ_FIELD(loop_send_rate),
    ZQ_FIELD(infill_send_rate),
    ZQ_FIELD(support_send_rate),
    ZQ_FIELD(plat_temprature_bias),
    ZQ_FIELD(loop_temprature_bias),
    ZQ_FIELD(fill_temp_bias),
    ZQ_FIELD(support_temp_bias),
    ZQ_FIELD(linked_temp_bias),
    ZQ_FIELD(linked_strength),
    ZQ_FIELD(material_withdraw_length),
    ZQ_FIELD(material),
    ZQ_FIELD(quality),
    ZQ_FIELD(stick_hatch),
    ZQ_FIELD(corner_radius),
    ZQ_FIELD(corner_min_angle),
    ZQ_FIELD(stick_send_rate),
    ZQ_FIELD(jiont_size),
    ZQ_FIELD(basic_temperature_bias),
};
#undef ZQ_FIELD

}  // namespace

const PrintParamsField* PrintParamsFields() {
    return kFields;
}

// The pointer lives as long as info does, and writing through it changes that record. The match is
// exact, case included.
std::string* PrintParamsFieldByName(PrintParamsInfo& info, const std::string& name) {
    for (const PrintParamsField& f : kFields)
        if (name == f.name) return &(info.*f.field);
    return nullptr;
}
