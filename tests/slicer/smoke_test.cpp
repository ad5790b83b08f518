/*
 * Passes once the slicer headers compile and three objects default-construct and destruct.
 */
#include <gtest/gtest.h>
#include "slicer/layer_processor.h"
#include "slicer/layer_travel.h"
#include "slicer/sliced_models.h"
TEST(Smoke, Builds) { CLayerProcessor p; CLayer l; CLayerModel m; SUCCEED(); }
