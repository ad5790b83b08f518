/*
 * Arranges boxes on the print plate through the shared ModelController and measures where they end
 * up. Each test registers its models, may change the plate, spacing or seed, runs the arrangement
 * and then compares transformed bounding boxes with the plate and with each other. Models that
 * find no room must be reported, marked and placed outside the plate. The controller and the
 * DataManager outlive a test, so the fixture clears the models and puts the plate and the layout
 * settings back each time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/text_conversions.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"

namespace {

class AutoArrangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scene = ModelController::instance();
        m_scene->InitScene();
        DataManager::instance()->Clear();
        m_scene->ResumeOperation();
        // Some tests overwrite the plate, so its six floats are kept here: the lowest x, y and z,
        // then the highest.
        std::memcpy(m_savedVolume, m_scene->m_printVolume, sizeof(m_savedVolume));
        // The layout search uses random numbers. A fixed seed keeps the results the same whatever
        // ran before.
        m_scene->SetLayoutSeed(CLayoutRandom::kDefaultSeed);
    }
    void TearDown() override {
        DataManager::instance()->Clear();
        std::memcpy(m_scene->m_printVolume, m_savedVolume, sizeof(m_savedVolume));
        // The spacing of 5 is what the 4 mm checks below rest on, so a test that widens it must
        // not leak into the next.
        m_scene->m_layoutSpacing = 5.0;
        m_scene->m_layoutOptions = AutoLayoutOptions{};
    }

    // The controller takes a plain pointer and nothing here deletes it. m_models keeps the order
    // of registration, so index i means the same model in Boxes, in Matrices and in the checks.
    TModel* AddBox(float x, float y, float z) {
        auto* model = new TModel();
        const float sizes[4] = {x, y, z, 0.0f};
        EXPECT_TRUE(model->CreatePrimitive(1, sizes));
        EXPECT_TRUE(m_scene->RegisterModel(model));
        m_models.push_back(model);
        return model;
    }

    // Boxes of mixed footprints between 8 and 38 mm.
    void AddMixedBoxes(int count) {
        for (int i = 0; i < count; ++i) {
            // The remainders give widths of 8 to 38, depths of 8 to 36 and heights of 5, 15, 25 or
            // 35, the same on every run. For i = 5 the box is 12 by 15 by 15.
            AddBox(8.0f + static_cast<float>((i * 7) % 31), 8.0f + static_cast<float>((i * 13) % 29),
                   5.0f + static_cast<float>(i % 4) * 10.0f);
        }
    }

    std::vector<CBoundBox3D> Boxes() {
        std::vector<CBoundBox3D> boxes;
        for (TModel* m : m_models) boxes.push_back(m->GetTransformedBoundBox(nullptr));
        return boxes;
    }

    // Copies the 16 floats of each matrix, so a snapshot stays as it was when the models move.
    std::vector<std::vector<float>> Matrices() {
        std::vector<std::vector<float>> all;
        for (TModel* m : m_models) all.emplace_back(m->m_viewData->m_matrix, m->m_viewData->m_matrix + 16);
        return all;
    }

    ModelController* m_scene = nullptr;
    std::vector<TModel*> m_models;
    float m_savedVolume[6] = {};
};

// With nothing to arrange the call returns false, so a caller can't take false to mean only that a
// layout failed.
TEST_F(AutoArrangeTest, AnEmptySceneIsLeftAlone) {
    EXPECT_FALSE(m_scene->AutoArrangeModels());
}

class ArrangeCounts : public AutoArrangeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ArrangeCounts, ModelsLieInsideThePlateApartAndOnTheFloor) {
    AddMixedBoxes(GetParam());
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    const float* plate = m_scene->m_printVolume;
    const std::vector<CBoundBox3D> boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const CBoundBox3D& b = boxes[i];
        EXPECT_GE(b.m_ptMin.x, plate[0] - 1e-3) << "model " << i;
        EXPECT_LE(b.m_ptMax.x, plate[3] + 1e-3) << "model " << i;
        EXPECT_GE(b.m_ptMin.y, plate[1] - 1e-3) << "model " << i;
        EXPECT_LE(b.m_ptMax.y, plate[4] + 1e-3) << "model " << i;
        EXPECT_NEAR(b.m_ptMin.z, plate[2], 1e-3) << "model " << i;
        // The stored bounds must follow the move; stale ones would still describe the place before
        // the arrangement.
        EXPECT_FLOAT_EQ(m_models[i]->m_viewData->m_extent[0], static_cast<float>(b.m_ptMin.x))
            << "bounds kept";
        // Running j below i visits each pair once and never compares a model with itself.
        for (std::size_t j = 0; j < i; ++j) {
            const CBoundBox3D& o = boxes[j];
            // Whole-millimetre positions keep neighbours at least the spacing less 1 mm apart.
            const double gapX = std::max(o.m_ptMin.x - b.m_ptMax.x, b.m_ptMin.x - o.m_ptMax.x);
            // A gap is negative where two boxes overlap along that axis. Two models are apart if
            // one axis separates them, hence the larger of the two: boxes at x 0 to 20 and 24 to
            // 44 in the same row have a gapX of 4 and pass, whatever gapY is.
            const double gapY = std::max(o.m_ptMin.y - b.m_ptMax.y, b.m_ptMin.y - o.m_ptMax.y);
            EXPECT_GE(std::max(gapX, gapY), 4.0 - 1e-3) << "models " << j << " and " << i;
        }
    }
}

// A single model is centred instead, which has its own test below.
INSTANTIATE_TEST_SUITE_P(Counts, ArrangeCounts, ::testing::Values(2, 10, 40));

TEST_F(AutoArrangeTest, TheSameSeedGivesTheSameLayout) {
    AddMixedBoxes(10);
    const auto start = Matrices();
    m_scene->SetLayoutSeed(77);
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    const auto first = Matrices();
    // Makes sure that the first run moved something; otherwise the comparison at the end would
    // hold trivially.
    ASSERT_NE(first, start);
    // The placement is multiplied onto each model's matrix: start again from the same one.
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        std::copy(start[i].begin(), start[i].end(), m_models[i]->m_viewData->m_matrix);
    }
    // The first run has used up random numbers, so the seed is set again and the second run draws
    // the same sequence.
    m_scene->SetLayoutSeed(77);
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    EXPECT_EQ(Matrices(), first);
}

TEST_F(AutoArrangeTest, OneModelIsCentredOnThePlateFloor) {
    TModel* model = AddBox(30, 20, 10);
    // Element 14 is the shift along z, so the box starts 17 above its place and has to be brought
    // down to the floor.
    model->m_viewData->m_matrix[14] = 17.0f;
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    const CBoundBox3D b = model->GetTransformedBoundBox(nullptr);
    const float* plate = m_scene->m_printVolume;
    EXPECT_NEAR((b.m_ptMin.x + b.m_ptMax.x) / 2, (plate[0] + plate[3]) / 2, 1e-3);
    EXPECT_NEAR((b.m_ptMin.y + b.m_ptMax.y) / 2, (plate[1] + plate[4]) / 2, 1e-3);
    EXPECT_NEAR(b.m_ptMin.z, plate[2], 1e-4);
    const ViewData& view = *model->m_viewData;
    // A lone model is only shifted, neither turned nor scaled.
    EXPECT_EQ(view.m_rotation[2], 0.0f);
    EXPECT_EQ(view.m_scale[0], 1.0f);
}

TEST_F(AutoArrangeTest, EarlierScaleAndMirroringRemain) {
    TModel* model = AddBox(10, 10, 10);
    // Element 0 scales x, so the 10 mm box becomes 20 mm long. The placement is multiplied onto
    // this matrix; rebuilding the matrix instead would lose both the size and the mirroring.
    model->m_viewData->m_matrix[0] = -2.0f;  // mirrored and doubled in x
    // The second box makes the call go through the real arrangement rather than the centring of a
    // lone model.
    AddBox(12, 12, 12);
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    const CBoundBox3D b = model->GetTransformedBoundBox(nullptr);
    const double sx = b.m_ptMax.x - b.m_ptMin.x;
    const double sy = b.m_ptMax.y - b.m_ptMin.y;
    // 20 by 10, possibly turned.
    EXPECT_NEAR(std::max(sx, sy), 20.0, 1e-3);
    EXPECT_NEAR(std::min(sx, sy), 10.0, 1e-3);
}

TEST_F(AutoArrangeTest, ModelsLargerThanThePlateAreSetDownBesideItAndNamed) {
    // Five models, two of them larger than the plate (207 x 259): the three others are
    // arranged on it, the two are set down beside it, marked and reported.
    AddBox(40, 30, 20);
    // At 300 it is longer than both plate edges, so a quarter turn doesn't help.
    TModel* longBar = AddBox(300, 20, 10);
    AddBox(25, 25, 25);
    // Too large either way round: 240 exceeds 207, and 270 exceeds 259.
    TModel* wide = AddBox(240, 270, 5);
    AddBox(60, 20, 15);
    std::vector<int> offPlate;
    ASSERT_TRUE(m_scene->ArrangeModels(offPlate));
    // The ids come in the order of registration, which the list of names further down relies on.
    EXPECT_EQ(offPlate, (std::vector<int>{static_cast<int>(longBar->m_nId), static_cast<int>(wide->m_nId)}));
    const float* plate = m_scene->m_printVolume;
    const std::vector<CBoundBox3D> boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const bool off = m_models[i] == longBar || m_models[i] == wide;
        EXPECT_EQ(m_scene->LiesOnPlate(boxes[i]), !off) << "model " << i;
        EXPECT_EQ(m_scene->IsMarkedOffPlate(static_cast<int>(m_models[i]->m_nId)), off) << "model " << i;
        EXPECT_EQ(m_models[i]->m_viewData->m_colour == ModelController::kOutOfVolumeColour, off)
            << "model " << i;
        EXPECT_NEAR(boxes[i].m_ptMin.z, plate[2], 1e-3) << "model " << i;
        // Being off the plate is not enough: the model must clear the plate's right edge by the
        // fixed distance, while it still stands at floor height.
        if (off) EXPECT_GE(boxes[i].m_ptMin.x, plate[3] + ModelController::kBesidePlateClearance - 1e-3);
    }
    // Beside the plate in a row, the spacing apart.
    const CBoundBox3D a = longBar->GetTransformedBoundBox(nullptr), b = wide->GetTransformedBoundBox(nullptr);
    // In the row beside the plate the spacing is kept exactly, without the 1 mm allowance used on
    // the plate.
    EXPECT_NEAR(b.m_ptMin.x - a.m_ptMax.x, m_scene->GetLayoutSpacing(), 1e-3);
    EXPECT_EQ(m_scene->ModelNamesJson(offPlate), "[\"" + WStringToString(longBar->m_strShortName) + "\",\"" +
                                                     WStringToString(wide->m_strShortName) + "\"]");
}

// Lying centred and being reported do not exclude each other: the model overlaps the plate on all
// sides, so it still counts as not fitting.
TEST_F(AutoArrangeTest, ALoneModelLargerThanThePlateIsCentredOnItAndNamed) {
    // Centred, as a scale to fit then leaves it on the plate; named and marked all the same.
    TModel* huge = AddBox(300, 280, 20);
    std::vector<int> offPlate;
    ASSERT_TRUE(m_scene->ArrangeModels(offPlate));
    EXPECT_EQ(offPlate, std::vector<int>{static_cast<int>(huge->m_nId)});
    EXPECT_EQ(huge->m_viewData->m_colour, ModelController::kOutOfVolumeColour);
    const CBoundBox3D b = huge->GetTransformedBoundBox(nullptr);
    const float* plate = m_scene->m_printVolume;
    EXPECT_NEAR((b.m_ptMin.x + b.m_ptMax.x) / 2, (plate[0] + plate[3]) / 2, 1e-3);
    EXPECT_NEAR((b.m_ptMin.y + b.m_ptMax.y) / 2, (plate[1] + plate[4]) / 2, 1e-3);
    EXPECT_NEAR(b.m_ptMin.z, plate[2], 1e-3);
}

// Eleven 20 mm solids on plates that hold them with the 5 mm spacing, one of them only in
// rows exactly as wide as the plate.
struct TightPlate {
    float width, depth;
};

// Eleven solids leave at most one free place on the smallest plates, so a layout that wastes a row
// fails here.
class ElevenSolids : public AutoArrangeTest, public ::testing::WithParamInterface<TightPlate> {};

TEST_P(ElevenSolids, AllLandOnAPlateThatHoldsThem) {
    const TightPlate plate = GetParam();
    // The plate's corner lies at 10, -20 instead of the origin, so positions must be counted from
    // the plate's own minimum. A 100 by 75 plate runs from 10 to 110 in x and from -20 to 55 in y.
    const float volume[6] = {10.0f, -20.0f, 0.0f, 10.0f + plate.width, -20.0f + plate.depth, 150.0f};
    std::copy(volume, volume + 6, m_scene->m_printVolume);
    for (int i = 0; i < 11; ++i) AddBox(20, 20, 20);
    std::vector<int> offPlate;
    ASSERT_TRUE(m_scene->ArrangeModels(offPlate));
    EXPECT_TRUE(offPlate.empty());
    const std::vector<CBoundBox3D> boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(m_scene->LiesOnPlate(boxes[i])) << "model " << i;
        for (std::size_t j = 0; j < i; ++j) {
            const double gapX =
                std::max(boxes[j].m_ptMin.x - boxes[i].m_ptMax.x, boxes[i].m_ptMin.x - boxes[j].m_ptMax.x);
            const double gapY =
                std::max(boxes[j].m_ptMin.y - boxes[i].m_ptMax.y, boxes[i].m_ptMin.y - boxes[j].m_ptMax.y);
            EXPECT_GE(std::max(gapX, gapY), 4.0 - 1e-3) << "models " << j << " and " << i;
        }
    }
}

// A row of n solids needs 25n - 5 mm. On 100 by 75 that gives 4 by 3 places, using 95 by 70. On
// 145 by 45 it gives 6 by 2, which needs exactly 145 by 45, so a comparison that refuses an exact
// fit would leave models out.
INSTANTIATE_TEST_SUITE_P(Plates, ElevenSolids,
                         ::testing::Values(TightPlate{100, 75}, TightPlate{75, 100}, TightPlate{145, 45},
                                           TightPlate{207, 259}));

// A plate that cannot hold every model: those reported are exactly those left off it, the
// rest lie on it apart from each other.
struct CrowdedPlate {
    std::vector<float> edges;  // cubes
    // Counted for the 100 by 100 plate that the test sets up.
    int left;                  // how many cannot find room
};

class CrowdedPlates : public AutoArrangeTest, public ::testing::WithParamInterface<CrowdedPlate> {};

TEST_P(CrowdedPlates, TheModelsLeftOffAreTheOnesReported) {
    const float volume[6] = {0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 150.0f};
    std::copy(volume, volume + 6, m_scene->m_printVolume);
    for (float edge : GetParam().edges) AddBox(edge, edge, edge);
    std::vector<int> offPlate;
    ASSERT_TRUE(m_scene->ArrangeModels(offPlate));
    EXPECT_EQ(static_cast<int>(offPlate.size()), GetParam().left);
    const std::vector<CBoundBox3D> boxes = Boxes();
    std::vector<std::size_t> on;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const int id = static_cast<int>(m_models[i]->m_nId);
        const bool reported = std::find(offPlate.begin(), offPlate.end(), id) != offPlate.end();
        // Checked both ways: a reported model must lie off the plate, and a model that is not
        // reported must lie on it.
        EXPECT_EQ(m_scene->LiesOnPlate(boxes[i]), !reported) << "model " << i;
        EXPECT_EQ(m_scene->IsMarkedOffPlate(id), reported) << "model " << i;
        if (!reported) on.push_back(i);
    }
    // Only models on the plate are compared with each other; those set down beside it are left out
    // of this check.
    for (std::size_t a = 0; a < on.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            const CBoundBox3D &p = boxes[on[a]], &q = boxes[on[b]];
            const double gapX = std::max(p.m_ptMin.x - q.m_ptMax.x, q.m_ptMin.x - p.m_ptMax.x);
            const double gapY = std::max(p.m_ptMin.y - q.m_ptMax.y, q.m_ptMin.y - p.m_ptMax.y);
            EXPECT_GE(std::max(gapX, gapY), 4.0 - 1e-3);
        }
    }
}

// Two 40 mm cubes and a gap need 85 mm and three would need 130, so four of eleven fit and 7 are
// left. Beside the 90 mm cube no 40 mm cube fits, and the expected 4 mean that the large one keeps
// the plate. Around the 60 mm cube there is room for three 30 mm cubes along one side, exactly 100
// mm, and two along the other, so one of six is left. The 120 mm cube fits nowhere.
INSTANTIATE_TEST_SUITE_P(Plates, CrowdedPlates,
                         ::testing::Values(CrowdedPlate{std::vector<float>(11, 40.0f), 7},
                                           CrowdedPlate{{90, 40, 40, 40, 40}, 4},
                                           CrowdedPlate{{60, 30, 30, 30, 30, 30, 30}, 1},
                                           CrowdedPlate{{120, 20, 20}, 1}));

TEST_F(AutoArrangeTest, TheMarkGoesWhenTheModelIsMovedOntoThePlate) {
    TModel* small = AddBox(20, 20, 20);
    TModel* big = AddBox(300, 20, 20);
    std::vector<int> offPlate;
    ASSERT_TRUE(m_scene->ArrangeModels(offPlate));
    ASSERT_EQ(offPlate.size(), 1u);
    // Leaving the print view restores the colours, not this mark.
    m_scene->RestoreModelColors();
    EXPECT_EQ(big->m_viewData->m_colour, ModelController::kOutOfVolumeColour);
    // Scaled down to fit and moved back onto the plate: its own colour again.
    float* m = big->m_viewData->m_matrix;
    // Indices 0, 5, 10 and 15 form the diagonal, so this writes the identity and discards the
    // placement beside the plate.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    // Halves the length from 300 to 150, which the plate can hold.
    m[0] = 0.5f;
    m[12] = 100.0f - 75.0f;
    m[13] = -100.0f;
    // The matrix was written directly, so the controller learns of the move only here. This call
    // checks the model against the plate again, drops the mark and gives the colour back.
    m_scene->UpdateModelBounds(big);
    EXPECT_TRUE(m_scene->LiesOnPlate(big->GetTransformedBoundBox(nullptr)));
    EXPECT_FALSE(m_scene->IsMarkedOffPlate(static_cast<int>(big->m_nId)));
    EXPECT_EQ(big->m_viewData->m_colour, big->m_viewData->m_baseColour);
    EXPECT_EQ(small->m_viewData->m_colour, small->m_viewData->m_baseColour);
}

TEST_F(AutoArrangeTest, PageValuesOutOfRangeAreRefused) {
    EXPECT_TRUE(m_scene->SetLayoutSpacing(2.5));
    EXPECT_FALSE(m_scene->SetLayoutSpacing(-1.0));
    EXPECT_FALSE(m_scene->SetLayoutSpacing(ModelController::kMaxLayoutSpacing + 1));
    // NaN makes every comparison false, so a test for "below zero or above the limit" alone would
    // let it through.
    EXPECT_FALSE(m_scene->SetLayoutSpacing(std::numeric_limits<double>::quiet_NaN()));
    // The three refused calls must leave the last accepted value in place.
    EXPECT_DOUBLE_EQ(m_scene->GetLayoutSpacing(), 2.5);

    AutoLayoutOptions options;
    options.population = 12;
    options.generations = 40;
    EXPECT_TRUE(m_scene->SetLayoutOptions(options));
    // The rows try a negative population, one generation and one population above their limits, a
    // rate above 1 and an infinite rate.
    const AutoLayoutOptions bad[] = {{-1, 0, 0.9, 0.9},
                                     {0, AutoLayoutOptions::kMaxGenerations + 1, 0.9, 0.9},
                                     {AutoLayoutOptions::kMaxPopulation + 1, 0, 0.9, 0.9},
                                     {0, 0, 1.5, 0.9},
                                     {0, 0, 0.9, std::numeric_limits<double>::infinity()}};
    for (const AutoLayoutOptions& o : bad) EXPECT_FALSE(m_scene->SetLayoutOptions(o));
    // A refused set is dropped as a whole, so the options accepted before still apply.
    EXPECT_EQ(m_scene->GetLayoutOptions().population, 12);
    EXPECT_EQ(m_scene->GetLayoutOptions().generations, 40);
}

TEST_F(AutoArrangeTest, AWiderSpacingKeepsModelsFurtherApart) {
    ASSERT_TRUE(m_scene->SetLayoutSpacing(20.0));
    AddMixedBoxes(6);
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    const std::vector<CBoundBox3D> boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const double gapX =
                std::max(boxes[j].m_ptMin.x - boxes[i].m_ptMax.x, boxes[i].m_ptMin.x - boxes[j].m_ptMax.x);
            const double gapY =
                std::max(boxes[j].m_ptMin.y - boxes[i].m_ptMax.y, boxes[i].m_ptMin.y - boxes[j].m_ptMax.y);
            // The spacing of 20 less the 1 mm lost to whole-millimetre positions.
            EXPECT_GE(std::max(gapX, gapY), 19.0 - 1e-3);
        }
    }
}

// A model without geometry has no box to place. It must be passed over without stopping the
// others, and its matrix stays as it was to the last bit.
TEST_F(AutoArrangeTest, AModelWithoutGeometryStaysAndTheOthersAreArranged) {
    auto* empty = new TModel();
    ASSERT_TRUE(m_scene->RegisterModel(empty));
    const std::vector<float> before(empty->m_viewData->m_matrix, empty->m_viewData->m_matrix + 16);
    TModel* box = AddBox(10, 10, 10);
    // Starts far from the plate's middle, so the centring below can't hold by chance.
    box->m_viewData->m_matrix[12] = 500.0f;
    ASSERT_TRUE(m_scene->AutoArrangeModels());
    EXPECT_EQ(std::vector<float>(empty->m_viewData->m_matrix, empty->m_viewData->m_matrix + 16), before);
    const CBoundBox3D b = box->GetTransformedBoundBox(nullptr);
    const float* plate = m_scene->m_printVolume;
    // The empty model does not count, so the box is treated as a lone model and centred.
    EXPECT_NEAR((b.m_ptMin.x + b.m_ptMax.x) / 2, (plate[0] + plate[3]) / 2, 1e-3);
}

TEST_F(AutoArrangeTest, AFlatPlateIsRefusedAndNothingMoves) {
    TModel* model = AddBox(10, 10, 10);
    const std::vector<float> before(model->m_viewData->m_matrix, model->m_viewData->m_matrix + 16);
    // A plate of no size leaves no area to arrange on. The call must return false before it
    // touches any matrix; TearDown restores the real plate.
    for (float& v : m_scene->m_printVolume) v = 0.0f;
    EXPECT_FALSE(m_scene->AutoArrangeModels());
    EXPECT_EQ(std::vector<float>(model->m_viewData->m_matrix, model->m_viewData->m_matrix + 16), before);
}

}  // namespace
