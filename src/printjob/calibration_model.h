#pragma once
// The calibration model the calibration page loads ("Calibrate96.ZQ3" of the package's
// resources): a square frame of 96 mm on each side, 6 mm wide and 3 mm high, standing on the
// plate. After printing it the user measures its sides and diagonals for the axis scale and
// squareness corrections. The package step writes it with WriteCalibrationModel.

#include <string>

class CSTLModel;

inline constexpr double kCalibrationFrameSide = 96;
inline constexpr double kCalibrationFrameWidth = 6;
inline constexpr double kCalibrationFrameHeight = 3;

// The frame's facets, closed and facing outwards, its corner at the origin.
void BuildCalibrationModel(CSTLModel& mesh);
// Writes the frame in the native model format; false when the file cannot be written.
bool WriteCalibrationModel(const std::string& path);
