// Record values: construction, presence flags, copies, equality, hash, text form and the
// keyed archive, for records of every shape (one text field, several, the 16-bit flag,
// and the two records without fields).

#include <gtest/gtest.h>

#include "cloud/tolvane_service_record.h"

namespace zq::test {
namespace {

// Pins down how records behave as values, apart from the wire. Each field has a stored value and a
// separate presence flag, and the rules turn on keeping the two apart: a value can sit behind a
// flag that is off, and a text can be present yet null. Equality, hash and archive go by the flag,
// while the getters and the text form show what is stored. Records are filled through
// constructors, by field name, by position and through named accessors, and the same rules are
// expected of each way.
TEST(RecordValues, EveryMethodHasItsRecordsInServiceOrder) {
    const auto methods = TolvaneServiceMethods();
    ASSERT_EQ(methods.size(), 41u);
    EXPECT_STREQ(methods.front().name, "changePassword");
    EXPECT_STREQ(methods[21].name, "getBaseplateInfo");
    EXPECT_STREQ(methods.back().name, "getClientIP");
    for (const TolvaneMethodDef& m : methods) {
        EXPECT_EQ(std::string(m.args.className), std::string("TolvaneService_") + m.name + "_args");
        EXPECT_EQ(std::string(m.result.className), std::string("TolvaneService_") + m.name + "_result");
        // Argument ids run from 1 without gaps, so position i carries id i + 1. Id 0 belongs to
        // the result's success field.
        for (size_t i = 0; i < m.args.fields.size(); ++i)
            EXPECT_EQ(m.args.fields[i].id, int(i + 1)) << m.name;
        // The lookup must return the table's own entry and not a copy, since the addresses are
        // compared.
        EXPECT_EQ(FindTolvaneServiceMethod(m.name), &m);
        if (std::string(m.name) == "logout") {
            EXPECT_TRUE(m.result.fields.empty());
        } else {
            ASSERT_EQ(m.result.fields.size(), 1u);
            EXPECT_STREQ(m.result.fields[0].name, "success");
            EXPECT_EQ(m.result.fields[0].id, 0);
        }
    }
    // Names match by exact case: the same letters in lower case find nothing.
    EXPECT_EQ(FindTolvaneServiceMethod("getuseridbyuore"), nullptr);
    EXPECT_NE(FindTolvaneServiceMethod("getUserIdByUorE"), nullptr);
    const TolvaneMethodDef& trace = TolvaneServiceMethod(TolvaneMethod::ifTraceUserData);
    EXPECT_EQ(trace.args.fields[1].type, TolvaneFieldType::I16);
}

TEST(RecordValues, NewRecordHasEveryFlagOffAndListsEveryField) {
    TolvaneService_getDeviceParametersV2_args args;
    for (size_t i = 0; i < args.fieldCount(); ++i) {
        EXPECT_FALSE(args.IsSet(i));
        EXPECT_FALSE(args.Text(i).has_value());
    }
    EXPECT_EQ(args.description(),
              "TolvaneService_getDeviceParametersV2_args(type:\"(null)\",layer:\"(null)\",mat:\"(null)\","
              "nozzle:\"(null)\",qlty:\"(null)\")");
    EXPECT_EQ(TolvaneService_getClientIP_args().description(), "TolvaneService_getClientIP_args()");
    EXPECT_EQ(TolvaneService_logout_result().description(), "TolvaneService_logout_result()");
    TolvaneService_ifTraceUserData_args trace;
    trace.SetNumber("flag", -3);
    trace.SetText("tranId", "x");
    // Turning the flag off leaves -3 stored, and the text form prints it without asking the flag.
    trace.SetIsSet("flag", false);
    EXPECT_EQ(trace.description(), "TolvaneService_ifTraceUserData_args(tranId:\"******\",flag:-3)");
}

// The mask is six stars whatever the length of the value: pw1, old and T0K all come out alike. The
// ts, md5 and ws fields of registerEx stay readable.
TEST(RecordValues, TextFormsMaskPasswordsAndSessions) {
    const TolvaneService_registerEx_args reg({"ann", "a@b.c", "pw1", "pw2", "ts", "md5", "u"});
    EXPECT_EQ(reg.description(),
              "TolvaneService_registerEx_args(username:\"ann\",email:\"a@b.c\",password:\"******\","
              "cfmPassword:\"******\",ts:\"ts\",md5:\"md5\",ws:\"u\")");
    const TolvaneService_changePassword_args change({"T0K", "old", "new"});
    EXPECT_EQ(change.description(),
              "TolvaneService_changePassword_args(tranId:\"******\",oriPassword:\"******\",newPassword:\"****"
              "**\")");
    const TolvaneService_checkLogin_args check({"T0K"});
    EXPECT_EQ(check.description().find("T0K"), std::string::npos);
    // The login answer carries the session inside its JSON text, so the token must be gone from
    // this text form too, whereas the checkEmail answer below keeps its JSON.
    const TolvaneService_login_result login({"{\"tranId\":\"T0K\"}"});
    EXPECT_EQ(login.description().find("T0K"), std::string::npos);
    // Other values are shown as they are, quotes unescaped.
    EXPECT_EQ(TolvaneService_checkEmail_result({"{\"a\":1}"}).description(),
              "TolvaneService_checkEmail_result(success:\"{\"a\":1}\")");
}

// Passing nullopt to the constructor turns the flag on with no text behind it; the constructor
// without arguments leaves the flag off. The getter gives nullopt in both states, so a caller has
// to ask successIsSet to tell them apart.
TEST(RecordValues, PresentNullIsNeitherAbsentNorEmpty) {
    const TolvaneService_checkEmail_result nullSuccess({std::nullopt});
    EXPECT_TRUE(nullSuccess.successIsSet());
    EXPECT_FALSE(nullSuccess.success().has_value());
    EXPECT_EQ(nullSuccess, TolvaneService_checkEmail_result({std::nullopt}));
    EXPECT_FALSE(nullSuccess == TolvaneService_checkEmail_result());
    EXPECT_FALSE(nullSuccess == TolvaneService_checkEmail_result({""}));
}

TEST(RecordValues, StaleValueBehindClearedFlagIsIgnoredButShown) {
    TolvaneService_getDeviceParametersV2_args args;
    args.SetText("layer", "0.2");
    args.SetIsSet("layer", false);
    EXPECT_EQ(args.Text("layer"), "0.2");
    EXPECT_NE(args.description().find("layer:\"0.2\""), std::string::npos);
    // A copy leaves behind a value whose flag is off: it reads as nullopt where the source still
    // gives 0.2.
    const TolvaneServiceRecord copy = args;
    EXPECT_FALSE(copy.Text("layer").has_value());
    EXPECT_FALSE(copy.IsSet("layer"));
    EXPECT_EQ(args, TolvaneService_getDeviceParametersV2_args());
    EXPECT_EQ(args.hash(), TolvaneService_getDeviceParametersV2_args().hash());
    KeyedArchive archive;
    // The archive gets no key for a field whose flag is off, even with a value stored behind it.
    args.encodeWithCoder(archive);
    EXPECT_EQ(archive.size(), 0u);
    // The flag setter with on makes the stale value present again.
    args.SetIsSet("layer", true);
    EXPECT_FALSE(args == TolvaneService_getDeviceParametersV2_args());
    // For a text, Unset clears the value along with the flag, while SetIsSet with false touches
    // just the flag.
    args.Unset("layer");
    EXPECT_FALSE(args.Text("layer").has_value());
    EXPECT_FALSE(args.IsSet("layer"));
}

TEST(RecordValues, NamedSessionAccessorsFollowTheFlagRules) {
    TolvaneService_getUserInfo_args info;
    // Setting null counts as setting: the flag goes on, the archive gets a key, and the record no
    // longer equals a new one.
    info.setTranId(std::nullopt);
    EXPECT_TRUE(info.tranIdIsSet());
    EXPECT_FALSE(info.tranId().has_value());
    KeyedArchive archive;
    info.encodeWithCoder(archive);
    EXPECT_TRUE(archive.containsValueForKey("tranId"));
    EXPECT_FALSE(info == TolvaneService_getUserInfo_args());

    info.setTranId("T0K");
    info.setTranIdIsSet(false);
    EXPECT_EQ(info.tranId(), "T0K");
    EXPECT_FALSE(info.tranIdIsSet());
    EXPECT_EQ(info, TolvaneService_getUserInfo_args());
    info.setTranIdIsSet(true);
    EXPECT_TRUE(info.tranIdIsSet());
    EXPECT_EQ(info.tranId(), "T0K");
    info.unsetTranId();
    EXPECT_FALSE(info.tranIdIsSet());
    EXPECT_FALSE(info.tranId().has_value());
    // Two absent fields give 17 * 31 * 31 = 16337, so nothing of the earlier session is left in
    // the hash.
    EXPECT_EQ(info.hash(), 16337u);
    // The same field of another record is its own.
    TolvaneService_changePassword_args change({"A", "o", "n"});
    // The session is the first field here but the second in getUserInfo, so an accessor tied to
    // one fixed position would clear the wrong field.
    change.unsetTranId();
    EXPECT_EQ(change.Text("oriPassword"), "o");
    EXPECT_FALSE(change.IsSet(size_t{0}));
}

TEST(RecordValues, NamedLayerAccessorsFollowTheFlagRules) {
    TolvaneService_getDeviceParametersV2_args args;
    args.setLayer("0.2");
    EXPECT_TRUE(args.layerIsSet());
    // The layer comes second, after type. The typed index selects by position; the same getter
    // also takes a field name.
    EXPECT_EQ(args.Text(size_t{1}), "0.2");
    args.setLayerIsSet(false);
    EXPECT_EQ(args.layer(), "0.2");
    EXPECT_EQ(args, TolvaneService_getDeviceParametersV2_args());
    // Null replaces the stored 0.2 and turns the flag back on, so unsetLayer below has a present
    // field to clear.
    args.setLayer(std::nullopt);
    EXPECT_TRUE(args.layerIsSet());
    args.unsetLayer();
    EXPECT_FALSE(args.layerIsSet());
    EXPECT_FALSE(args.layer().has_value());
    // This class has a layer accessor of its own; reading back by name shows that it reaches the
    // field called layer.
    TolvaneService_getDeviceParametersV2Test_args test;
    test.setLayer("0.1");
    EXPECT_EQ(test.Text("layer"), "0.1");
}

// The hash starts at 17 and an absent field multiplies it by 31: one field gives 527, two give
// 16337, and a record without fields stays at 17.
TEST(RecordValues, HashOfEmptyRecordsFollowsTheFormula) {
    EXPECT_EQ(TolvaneService_checkEmail_result().hash(), 527u);
    EXPECT_EQ(TolvaneService_getUserInfo_args().hash(), 16337u);
    EXPECT_EQ(TolvaneService_getClientIP_args().hash(), 17u);
    EXPECT_EQ(TolvaneService_logout_result().hash(), 17u);
    TolvaneService_checkEmail_args nullEmail;
    nullEmail.SetText("email", std::nullopt);
    // A present field mixes in a constant and multiplies once more, so present null and absent
    // hash differently. The product is 2654436286 * 31 = 82287524866, which needs the 64-bit type
    // given to 17; in 32 bits it would wrap.
    EXPECT_EQ(nullEmail.hash(), (uint64_t{17} * 31 ^ 2654435761u) * 31);
}

// Equal contents are not enough: both plates hold 10001 and still differ by class. A null pointer
// compares as unequal.
TEST(RecordValues, RecordsOfOtherClassesNeverEqual) {
    const TolvaneService_getBaseplateInfo_args plate({"10001"});
    const TolvaneService_getBaseplateInfoTest_args plateTest({"10001"});
    EXPECT_FALSE(plate.isEqual(&plateTest));
    EXPECT_FALSE(plate.isEqual(nullptr));
    EXPECT_TRUE(plate.isEqual(&plate));
    const TolvaneService_logout_result a, b;
    const TolvaneService_getClientIP_args noArgs;
    EXPECT_EQ(a, b);
    // Both records have no fields and both hash to 17, so an equal hash does not mean equal
    // records.
    EXPECT_FALSE(a.isEqual(&noArgs));
}

// One record against another of the same class: equal or not, and equal records hash alike.
struct EqualityCase {
    const char* name;
    // The cases pass objects of derived classes, which are sliced to the base here. Values, flags
    // and the definition therefore have to live in the base.
    TolvaneServiceRecord a;
    TolvaneServiceRecord b;
    bool equal;
};

// A nullopt argument leaves the field absent. A session that is present but null cannot be made
// through this helper.
TolvaneServiceRecord Trace(std::optional<std::string> tranId, std::optional<int16_t> flag) {
    TolvaneService_ifTraceUserData_args r;
    if (tranId) r.SetText("tranId", *tranId);
    if (flag) r.SetNumber("flag", *flag);
    return r;
}

// Unset on a number turns the flag off and leaves the number, so 5 and -9 are different leftovers
// behind the same absent field.
TolvaneServiceRecord StaleFlag(int16_t stale) {
    TolvaneServiceRecord r = Trace(std::nullopt, stale);
    r.Unset("flag");
    return r;
}

class RecordEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(RecordEquality, EqualityAndHashAgree) {
    const EqualityCase& c = GetParam();
    // Both directions are checked, because equality has to be symmetric.
    EXPECT_EQ(c.a.isEqual(&c.b), c.equal);
    EXPECT_EQ(c.b.isEqual(&c.a), c.equal);
    // Hashes are compared just for equal records, since unequal ones may share a hash.
    if (c.equal) {
        EXPECT_EQ(c.a.hash(), c.b.hash());
    }
    // A copy equals its source and shares nothing with it.
    TolvaneServiceRecord copy = c.a;
    EXPECT_TRUE(copy.isEqual(&c.a));
    EXPECT_EQ(copy.hash(), c.a.hash());
    // SetText needs a text field in first place. Records without fields would have no position 0
    // to change.
    if (copy.fieldCount() > 0 && copy.definition().fields[0].type == TolvaneFieldType::String) {
        copy.SetText(size_t{0}, "changed");
        // The source must keep its own text after the copy is overwritten.
        EXPECT_NE(c.a.Text(size_t{0}), "changed");
    }
}

// The rows cover the pairs that are easy to confuse: null against empty, empty against absent, and
// a flag of 0 against no flag. In each of them the getters or the numbers look alike, and the
// presence flag or the null decides.
const EqualityCase kEqualityCases[] = {
    {"SameTexts", TolvaneService_login_args({"u", "p", "1"}), TolvaneService_login_args({"u", "p", "1"}),
     true},
    {"OtherText", TolvaneService_login_args({"u", "p", "1"}), TolvaneService_login_args({"u", "p", "0"}),
     false},
    {"CaseMatters", TolvaneService_checkEmail_args({"A@b"}), TolvaneService_checkEmail_args({"a@b"}), false},
    {"NullAgainstEmpty", TolvaneService_checkEmail_args({std::nullopt}), TolvaneService_checkEmail_args({""}),
     false},
    {"NullAgainstNull", TolvaneService_checkEmail_args({std::nullopt}),
     TolvaneService_checkEmail_args({std::nullopt}), true},
    {"PresentAgainstAbsent", TolvaneService_checkEmail_args({""}), TolvaneService_checkEmail_args(), false},
    {"FlagNumbers", Trace("t", 1), Trace("t", 1), true},
    {"OtherFlag", Trace("t", 1), Trace("t", 0), false},
    {"FlagAbsentAgainstZero", Trace("t", std::nullopt), Trace("t", 0), false},
    {"StaleFlagsIgnored", StaleFlag(5), StaleFlag(-9), true},
    {"EmptyRecords", TolvaneService_getUserPointsDetail_args(), TolvaneService_getUserPointsDetail_args(),
     true},
    {"NoFieldRecords", TolvaneService_getClientIP_args(), TolvaneService_getClientIP_args(), true},
};

// The test framework accepts letters and digits in these names and needs them unique within the
// table, so a new row must follow that.
INSTANTIATE_TEST_SUITE_P(Cases, RecordEquality, ::testing::ValuesIn(kEqualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordValues, ArchiveKeepsPresentFieldsAndTheirValues) {
    TolvaneService_getUserInfo_args args;
    // A present null is the hard case: it has no value to store, yet its key must be in the
    // archive for the flag to come back on.
    args.SetText("id", std::nullopt);
    KeyedArchive archive;
    args.encodeWithCoder(archive);
    EXPECT_TRUE(archive.containsValueForKey("id"));
    EXPECT_FALSE(archive.containsValueForKey("tranId"));
    // Reading back takes presence from the keys: id returns present and null, and tranId, which
    // has no key, returns absent.
    const TolvaneServiceRecord back = TolvaneServiceRecord::FromArchive(args.definition(), archive);
    EXPECT_TRUE(back.IsSet("id"));
    EXPECT_FALSE(back.Text("id").has_value());
    EXPECT_FALSE(back.IsSet("tranId"));
    EXPECT_EQ(back, args);

    const TolvaneServiceRecord trace = Trace("tok", -1);
    KeyedArchive traceArchive;
    trace.encodeWithCoder(traceArchive);
    // The 16-bit flag is archived as a 32-bit integer with its sign kept, so -1 stays -1 and does
    // not become 65535.
    EXPECT_EQ(traceArchive.decodeInt32("flag"), -1);
    EXPECT_EQ(traceArchive.decodeObject("tranId"), "tok");
    const TolvaneServiceRecord traceBack =
        TolvaneServiceRecord::FromArchive(trace.definition(), traceArchive);
    EXPECT_EQ(traceBack.Number("flag"), -1);
    EXPECT_EQ(traceBack, trace);

    // An integer archived by someone else keeps its low 16 bits.
    KeyedArchive wide;
    wide.encodeInt32("flag", 0x12345);
    EXPECT_EQ(TolvaneServiceRecord::FromArchive(trace.definition(), wide).Number("flag"), 0x2345);

    KeyedArchive nothing;
    TolvaneService_logout_result().encodeWithCoder(nothing);
    EXPECT_EQ(nothing.size(), 0u);
    EXPECT_EQ(TolvaneServiceRecord::FromArchive(TolvaneServiceMethod(TolvaneMethod::logout).result, nothing),
              TolvaneService_logout_result());
}

// Unset treats the flag differently from a text: the 7 survives, and turning the flag on again
// restores a record equal to the original. With a text the value would be lost.
TEST(RecordValues, FlagUnsetKeepsTheNumber) {
    TolvaneService_ifTraceUserData_args trace({"t", int16_t{7}});
    EXPECT_TRUE(trace.flagIsSet());
    trace.unsetFlag();
    EXPECT_FALSE(trace.flagIsSet());
    EXPECT_EQ(trace.flag(), 7);
    trace.setFlagIsSet(true);
    EXPECT_EQ(trace, TolvaneService_ifTraceUserData_args({"t", int16_t{7}}));
    trace.setFlag(-1);
    EXPECT_EQ(trace.flag(), -1);
    EXPECT_TRUE(trace.validate(nullptr));
}

}  // namespace
}  // namespace zq::test
