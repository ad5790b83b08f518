#pragma once
// Scene models for tests: a box primitive with render data and pick trees, standing on the
// floor centred at (x, y).

class Obersever;
class TModel;

namespace zq::test {

// `sizes` are the box's x, y and z in millimetres, null for the default cube; `observer` is
// attached when not null. The model is not registered.
TModel* MakeStandingBox(float x, float y, const float* sizes, Obersever* observer);

}  // namespace zq::test
