/*
 * Pins down the default values, copying and resetting of the plain records that hold drawn and cut
 * elements. A copy gets its own info array, but stroke records in it are held by shared pointer
 * and stay common to both. Resetting clears the drawing fields while leaving the text fields
 * alone.
 */
#include "relief_editor/cg_draw_typedef.h"

#include <gtest/gtest.h>

TEST(ElementRecords, FreshDrawRecordHasItsPlaceholders) {
    const CGDrawTypedef record;
    EXPECT_EQ(record.m_drawNameType, 0);
    EXPECT_EQ(record.m_brushSize, 0);
    EXPECT_EQ(record.m_colorType, (RGBAColor{0, 0, 0, 1}));
    EXPECT_FALSE(record.m_drawName);
    EXPECT_TRUE(record.m_infoArray.empty());
    EXPECT_EQ(record.Font_Size, 22);
    EXPECT_EQ(record.Font_Color, (RGBAColor{1, 0, 0, 1}));
    EXPECT_EQ(record.Font_Info, "测试信息！");
    EXPECT_EQ(record.Font_Name, "Zapfino");
}

TEST(ElementRecords, FreshCutRecordIsAnUnlockedBlackRectangle) {
    const CGCutTypedef record;
    // An untouched record is already a valid shape, not type 0 as in a draw record.
    EXPECT_EQ(record.m_cut_Type, 403);
    EXPECT_EQ(record.m_cut_drawSize, 2.0f);
    EXPECT_FALSE(record.m_cut_IsLockSize);
    EXPECT_EQ(record.m_cut_FillColor, (RGBAColor{0, 0, 0, 1}));
    EXPECT_TRUE(record.m_cut_InfoArray.empty());
}

TEST(ElementRecords, CopyHasItsOwnArrayButSharesTheRecordsInIt) {
    CGDrawTypedef holder;
    auto stroke = std::make_shared<StrokeRecord>();
    stroke->points = {{1, 2}};
    holder.m_infoArray.push_back(stroke);
    CGDrawTypedef copy = holder.mutableCopyWithZone();
    // Goes into the copy's array alone, so the original still holds one entry.
    copy.m_infoArray.push_back(CGPoint{5, 5});
    EXPECT_EQ(holder.m_infoArray.size(), 1u);
    stroke->points.push_back({3, 4});
    // The copy now holds a stroke and a bare point; InfoRecords picks out just the stroke, which
    // shows the point added through the original pointer.
    ASSERT_EQ(InfoRecords(copy.m_infoArray).size(), 1u);
    EXPECT_EQ(InfoRecords(copy.m_infoArray)[0]->points.size(), 2u);
}

TEST(ElementRecords, ResetKeepsTheTextFieldsAndEmptiesTheSameArray) {
    CGDrawTypedef holder;
    holder.m_drawNameType = 501;
    holder.m_drawName = "TM_Line";
    holder.m_brushSize = 2;
    holder.m_colorType = {1, 1, 1, 1};
    holder.Font_Size = 40;
    holder.m_infoArray.push_back(CGPoint{1, 1});
    const auto* array = &holder.m_infoArray;
    holder.removeAllSubClass();
    EXPECT_EQ(holder.m_drawNameType, 0);
    EXPECT_FALSE(holder.m_drawName);
    EXPECT_EQ(holder.m_brushSize, 0);
    EXPECT_EQ(holder.m_colorType, (RGBAColor{0, 0, 0, 1}));
    EXPECT_EQ(&holder.m_infoArray, array);
    EXPECT_TRUE(holder.m_infoArray.empty());
    // The text size is not part of the reset.
    EXPECT_EQ(holder.Font_Size, 40);

    CGCutTypedef cut;
    cut.m_cut_Type = 408;
    cut.m_cut_IsLockSize = true;
    cut.m_cut_InfoArray.push_back(CGPoint{1, 1});
    cut.removeAllSubInfo();
    // Back to the rectangle default.
    EXPECT_EQ(cut.m_cut_Type, 403);
    EXPECT_FALSE(cut.m_cut_IsLockSize);
    EXPECT_TRUE(cut.m_cut_InfoArray.empty());
}

TEST(ElementRecords, StrokePenSizeReadsBackAsAFloat) {
    StrokeRecord r;
    // The size is stored as text and parsed by penWidth().
    r.penSize = "2.500000";
    EXPECT_FLOAT_EQ(r.penWidth(), 2.5f);
}
