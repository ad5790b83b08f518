#include "scene/model_default_colors.h"

const std::array<std::uint32_t, 13> model_default_colors = {
    0xFF000000,  // none
    0xFFCC4D99,  // cube
    0xFF33E6E6,  // sphere
    0xFFE64D33,  // cylinder
    0xFFCCCCCC,  // prism
    0xFF669933,  // cone
    0xFF7F7FB3,  // pyramid
    0xFF4DCCE6,  // torus
    0xFFE6E6B3,  // tube
    0xFF4D99E6,  // roof
    0xFFB3CC99,  // wedge
    0xFF4DE67F,  // star
    0xFF7F7FE6,  // text
};
