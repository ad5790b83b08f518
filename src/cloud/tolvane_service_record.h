#pragma once
// The argument and result records of the cloud service: one implementation for all 82,
// driven by the method descriptor. Every field holds a value and a presence flag; the flag,
// not the value, says whether the field is present. A text value may be null (std::nullopt),
// which is not the same as an empty text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cloud/tolvane_error.h"
#include "cloud/tolvane_service_definition.h"

namespace apache::thrift::protocol {
class TProtocol;
}

using TolvaneText = std::optional<std::string>;

// A keyed archive: values by key, a null object distinct from a missing key.
class KeyedArchive {
public:
    void encodeObject(const std::string& key, const TolvaneText& value);
    void encodeInt32(const std::string& key, int32_t value);
    bool containsValueForKey(const std::string& key) const;
    // A text stored under the key, or null (also for a null object or an integer).
    TolvaneText decodeObject(const std::string& key) const;
    // The integer under the key, or 0.
    int32_t decodeInt32(const std::string& key) const;
    size_t size() const { return m_values.size(); }

private:
    std::map<std::string, std::variant<std::monostate, std::string, int32_t>> m_values;
};

// One argument of a call or a field value given to a constructor: a text (maybe null) or,
// for the one integer field, a 16-bit number.
struct TolvaneValue {
    TolvaneValue(const char* text) : text(text ? TolvaneText(text) : std::nullopt) {}
    TolvaneValue(std::string text) : text(std::move(text)) {}
    TolvaneValue(TolvaneText text) : text(std::move(text)) {}
    TolvaneValue(std::nullopt_t) {}
    TolvaneValue(int16_t number) : number(number), isNumber(true) {}

    TolvaneText text;
    int16_t number = 0;
    bool isNumber = false;
};

class TolvaneServiceRecord {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // `init`: every text null, the number 0, every flag off.
    explicit TolvaneServiceRecord(const TolvaneRecordDef& definition);
    // The field-initialising constructor: one value per field in field order, every flag on
    // (null texts included).
    TolvaneServiceRecord(const TolvaneRecordDef& definition, const std::vector<TolvaneValue>& values);
    // `initWithCoder:`: the fields whose keys the archive holds, present.
    static TolvaneServiceRecord FromArchive(const TolvaneRecordDef& definition, const KeyedArchive& archive);

    // Copies follow `copyWithZone:`: only present fields travel.
    TolvaneServiceRecord(const TolvaneServiceRecord& other);
    TolvaneServiceRecord& operator=(const TolvaneServiceRecord& other);
    TolvaneServiceRecord(TolvaneServiceRecord&&) noexcept = default;
    TolvaneServiceRecord& operator=(TolvaneServiceRecord&&) noexcept = default;
    virtual ~TolvaneServiceRecord() = default;

    const TolvaneRecordDef& definition() const { return *m_definition; }
    const char* className() const { return m_definition->className; }
    size_t fieldCount() const { return m_fields.size(); }
    // Index of the field of that name, or npos.
    size_t FieldIndex(std::string_view name) const;

    // Field operations by index (and by name below): the value whatever the flag; the
    // setter stores and turns the flag on; unset drops a text and turns the flag off (the
    // number stays); the flag setter leaves the value alone.
    const TolvaneText& Text(size_t field) const;
    void SetText(size_t field, TolvaneText value);
    int16_t Number(size_t field) const;
    void SetNumber(size_t field, int16_t value);
    void Unset(size_t field);
    bool IsSet(size_t field) const;
    void SetIsSet(size_t field, bool on);

    const TolvaneText& Text(std::string_view name) const { return Text(Checked(name)); }
    void SetText(std::string_view name, TolvaneText value) { SetText(Checked(name), std::move(value)); }
    int16_t Number(std::string_view name) const { return Number(Checked(name)); }
    void SetNumber(std::string_view name, int16_t value) { SetNumber(Checked(name), value); }
    void Unset(std::string_view name) { Unset(Checked(name)); }
    bool IsSet(std::string_view name) const { return IsSet(Checked(name)); }
    void SetIsSet(std::string_view name, bool on) { SetIsSet(Checked(name), on); }

    // The result field.
    const TolvaneText& success() const { return Text("success"); }
    void setSuccess(TolvaneText value) { SetText("success", std::move(value)); }
    bool successIsSet() const { return IsSet("success"); }
    // The session id of the account and device calls, and the layer of the parameter queries;
    // only on records that have the field.
    const TolvaneText& tranId() const { return Text("tranId"); }
    void setTranId(TolvaneText value) { SetText("tranId", std::move(value)); }
    bool tranIdIsSet() const { return IsSet("tranId"); }
    void setTranIdIsSet(bool on) { SetIsSet("tranId", on); }
    void unsetTranId() { Unset("tranId"); }
    const TolvaneText& layer() const { return Text("layer"); }
    void setLayer(TolvaneText value) { SetText("layer", std::move(value)); }
    bool layerIsSet() const { return IsSet("layer"); }
    void setLayerIsSet(bool on) { SetIsSet("layer", on); }
    void unsetLayer() { Unset("layer"); }

    // `isEqual:`: the same class (descriptor), then per field: flags equal, and when both are
    // on, the values equal.
    bool isEqual(const TolvaneServiceRecord* other) const;
    bool operator==(const TolvaneServiceRecord& other) const { return isEqual(&other); }
    // 17, then per field h*31 ^ (2654435761 or 0), and when present h*31 ^ hash(value).
    uint64_t hash() const;
    // "ClassName(field:"value",other:"value")", every field whatever its flag; secrets masked.
    std::string description() const;
    // `encodeWithCoder:`: present fields under their names.
    void encodeWithCoder(KeyedArchive& archive) const;

    // Wire form on a Thrift protocol; false with the runtime's error on a failed step.
    bool write(apache::thrift::protocol::TProtocol& out, TolvaneError* error) const;
    bool read(apache::thrift::protocol::TProtocol& in, TolvaneError* error);
    bool validate(TolvaneError* error) const;

    // The text that stands in the text form for a secret value.
    static constexpr const char* kMaskedValue = "******";
    // Fields whose values never appear in a text form: passwords and session ids.
    static bool IsSecretField(std::string_view fieldName);

private:
    struct Field {
        bool isSet = false;
        TolvaneText text;
        int16_t number = 0;
    };

    size_t Checked(std::string_view name) const;
    void Assign(const TolvaneServiceRecord& other);

    const TolvaneRecordDef* m_definition;
    std::vector<Field> m_fields;
};

// The argument records by method; the one with the 16-bit flag has its own accessors.
template <TolvaneMethod M>
class TolvaneArgsRecord : public TolvaneServiceRecord {
public:
    TolvaneArgsRecord() : TolvaneServiceRecord(TolvaneServiceMethod(M).args) {}
    explicit TolvaneArgsRecord(const std::vector<TolvaneValue>& values)
        : TolvaneServiceRecord(TolvaneServiceMethod(M).args, values) {}
};

template <>
class TolvaneArgsRecord<TolvaneMethod::ifTraceUserData> : public TolvaneServiceRecord {
public:
    TolvaneArgsRecord() : TolvaneServiceRecord(TolvaneServiceMethod(TolvaneMethod::ifTraceUserData).args) {}
    explicit TolvaneArgsRecord(const std::vector<TolvaneValue>& values)
        : TolvaneServiceRecord(TolvaneServiceMethod(TolvaneMethod::ifTraceUserData).args, values) {}

    int16_t flag() const { return Number(kFlag); }
    void setFlag(int16_t value) { SetNumber(kFlag, value); }
    bool flagIsSet() const { return IsSet(kFlag); }
    void setFlagIsSet(bool on) { SetIsSet(kFlag, on); }
    // Clears the flag only; the number stays.
    void unsetFlag() { Unset(kFlag); }

private:
    static constexpr size_t kFlag = 1;
};

template <TolvaneMethod M>
class TolvaneResultRecord : public TolvaneServiceRecord {
public:
    TolvaneResultRecord() : TolvaneServiceRecord(TolvaneServiceMethod(M).result) {}
    explicit TolvaneResultRecord(const std::vector<TolvaneValue>& values)
        : TolvaneServiceRecord(TolvaneServiceMethod(M).result, values) {}
};

// The named record classes, `TolvaneService_<method>_args` and `TolvaneService_<method>_result`.
#define ZQ_TOLVANE_RECORD_CLASSES(method)                                                        \
    class TolvaneService_##method##_args : public TolvaneArgsRecord<TolvaneMethod::method> {     \
    public:                                                                                      \
        using TolvaneArgsRecord::TolvaneArgsRecord;                                              \
    };                                                                                           \
    class TolvaneService_##method##_result : public TolvaneResultRecord<TolvaneMethod::method> { \
    public:                                                                                      \
        using TolvaneResultRecord::TolvaneResultRecord;                                          \
    };
ZQ_TOLVANE_METHODS(ZQ_TOLVANE_RECORD_CLASSES)
#undef ZQ_TOLVANE_RECORD_CLASSES
