/*
 * Makes a box, measures it under an identity matrix and then moves it so that its centre lies at
 * (x, y) and its lowest point at z = 0.
 */
#include "support/standing_box.h"

#include <gtest/gtest.h>

#include "model/t_model.h"
#include "model/view_data.h"

namespace zq::test {

TModel* MakeStandingBox(float x, float y, const float* sizes, Obersever* observer) {
    auto* model = new TModel();
    const float parameters[4] = {sizes != nullptr ? sizes[0] : 0.0f, sizes != nullptr ? sizes[1] : 0.0f,
                                 sizes != nullptr ? sizes[2] : 0.0f, 0.0f};
    EXPECT_TRUE(model->CreatePrimitive(1, sizes != nullptr ? parameters : nullptr));
    model->PrepareViewData();
    model->BuildPickTrees();
    if (observer != nullptr) model->m_observers.push_back(observer);
    float m[16];
    SetIdentityMatrix(m);
    model->m_viewData->SetMatrix(m);
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    // Bounds of -5 to 5 with x = 20 give a shift of 20; a lowest z of -5 gives a lift of 5.
    m[12] = x - static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2);
    m[13] = y - static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2);
    m[14] = -static_cast<float>(box.m_ptMin.z);
    model->m_viewData->SetMatrix(m);
    return model;
}

}  // namespace zq::test
