#pragma once
// One row of the print-parameter table: the five key texts and the 29 parameters as the
// cloud service sent them (decimal texts, no units here).

#include <string>

struct PrintParamsInfo {
    std::string printer_type;
    std::string nozzle_diameter;
    std::string layer_thinckness;
    std::string loop_line;
    std::string infill_line;
    std::string support_line;
    std::string overlap;
    std::string scan_speed;
    std::string infill_speed;
    std::string support_speed;
    std::string joggle_speed;
    std::string scan_aspeed;
    std::string infill_aspeed;
    std::string support_aspeed;
    std::string joggle_aspeed;
    std::string basic_send_rate;
    std::string loop_send_rate;
    std::string infill_send_rate;
    std::string support_send_rate;
    std::string plat_temprature_bias;
    std::string loop_temprature_bias;
    std::string fill_temp_bias;
    std::string support_temp_bias;
    std::string linked_temp_bias;
    std::string linked_strength;
    std::string material_withdraw_length;
    std::string material = "ABS";
    std::string quality = "Normal";
    std::string stick_hatch = "0.7";
    std::string corner_radius = "0.2";
    std::string corner_min_angle = "30";
    std::string stick_send_rate = "1";
    std::string jiont_size = "1.5";
    std::string basic_temperature_bias;
};

// The record's fields by column name.
struct PrintParamsField {
    const char* name;
    std::string PrintParamsInfo::*field;
};
inline constexpr int kPrintParamsFieldCount = 34;
const PrintParamsField* PrintParamsFields();
// The field of that column name, or null.
std::string* PrintParamsFieldByName(PrintParamsInfo& info, const std::string& name);
