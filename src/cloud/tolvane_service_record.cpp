#include "cloud/tolvane_service_record.h"

#include <thrift/protocol/TProtocol.h>

#include <cstring>
#include <functional>

#include "platform/zq_assert.h"

using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TType;

void KeyedArchive::encodeObject(const std::string& key, const TolvaneText& value) {
    if (value)
        m_values[key] = *value;
    else
        m_values[key] = std::monostate{};
}

void KeyedArchive::encodeInt32(const std::string& key, int32_t value) {
    m_values[key] = value;
}

bool KeyedArchive::containsValueForKey(const std::string& key) const {
    return m_values.count(key) != 0;
}

TolvaneText KeyedArchive::decodeObject(const std::string& key) const {
    const auto found = m_values.find(key);
    if (found == m_values.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

int32_t KeyedArchive::decodeInt32(const std::string& key) const {
    const auto found = m_values.find(key);
    if (found == m_values.end()) return 0;
    if (const auto* number = std::get_if<int32_t>(&found->second)) return *number;
    return 0;
}

TolvaneServiceRecord::TolvaneServiceRecord(const TolvaneRecordDef& definition)
    : m_definition(&definition), m_fields(definition.fields.size()) {}

TolvaneServiceRecord::TolvaneServiceRecord(const TolvaneRecordDef& definition,
                                           const std::vector<TolvaneValue>& values)
    : TolvaneServiceRecord(definition) {
    ZQ_ASSERT(values.size() == m_fields.size());
    for (size_t i = 0; i < m_fields.size() && i < values.size(); ++i) {
        if (definition.fields[i].type == TolvaneFieldType::I16)
            SetNumber(i, values[i].number);
        else
            SetText(i, values[i].text);
    }
}

TolvaneServiceRecord TolvaneServiceRecord::FromArchive(const TolvaneRecordDef& definition,
                                                       const KeyedArchive& archive) {
    TolvaneServiceRecord record(definition);
    for (size_t i = 0; i < record.m_fields.size(); ++i) {
        const TolvaneFieldDef& field = definition.fields[i];
        if (!archive.containsValueForKey(field.name)) continue;
        if (field.type == TolvaneFieldType::I16)
            record.SetNumber(i, static_cast<int16_t>(archive.decodeInt32(field.name)));
        else
            record.SetText(i, archive.decodeObject(field.name));
    }
    return record;
}

TolvaneServiceRecord::TolvaneServiceRecord(const TolvaneServiceRecord& other)
    : TolvaneServiceRecord(*other.m_definition) {
    Assign(other);
}

TolvaneServiceRecord& TolvaneServiceRecord::operator=(const TolvaneServiceRecord& other) {
    if (this != &other) {
        m_definition = other.m_definition;
        m_fields.assign(other.m_fields.size(), Field{});
        Assign(other);
    }
    return *this;
}

void TolvaneServiceRecord::Assign(const TolvaneServiceRecord& other) {
    // A value behind a cleared flag does not travel.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (!other.m_fields[i].isSet) continue;
        if (m_definition->fields[i].type == TolvaneFieldType::I16)
            SetNumber(i, other.m_fields[i].number);
        else
            SetText(i, other.m_fields[i].text);
    }
}

size_t TolvaneServiceRecord::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (name == m_definition->fields[i].name) return i;
    return npos;
}

size_t TolvaneServiceRecord::Checked(std::string_view name) const {
    const size_t index = FieldIndex(name);
    ZQ_ASSERT(index != npos);
    return index;
}

const TolvaneText& TolvaneServiceRecord::Text(size_t field) const {
    return m_fields.at(field).text;
}

void TolvaneServiceRecord::SetText(size_t field, TolvaneText value) {
    Field& f = m_fields.at(field);
    f.text = std::move(value);
    f.isSet = true;
}

int16_t TolvaneServiceRecord::Number(size_t field) const {
    return m_fields.at(field).number;
}

void TolvaneServiceRecord::SetNumber(size_t field, int16_t value) {
    Field& f = m_fields.at(field);
    f.number = value;
    f.isSet = true;
}

void TolvaneServiceRecord::Unset(size_t field) {
    Field& f = m_fields.at(field);
    f.text.reset();
    f.isSet = false;
}

bool TolvaneServiceRecord::IsSet(size_t field) const {
    return m_fields.at(field).isSet;
}

void TolvaneServiceRecord::SetIsSet(size_t field, bool on) {
    m_fields.at(field).isSet = on;
}

bool TolvaneServiceRecord::isEqual(const TolvaneServiceRecord* other) const {
    if (other == this) return true;
    if (!other || other->m_definition != m_definition) return false;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& a = m_fields[i];
        const Field& b = other->m_fields[i];
        if (a.isSet != b.isSet) return false;
        if (!a.isSet) continue;
        if (m_definition->fields[i].type == TolvaneFieldType::I16) {
            if (a.number != b.number) return false;
        } else if (a.text != b.text) {
            return false;
        }
    }
    return true;
}

uint64_t TolvaneServiceRecord::hash() const {
    uint64_t h = 17;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        h = h * 31 ^ (f.isSet ? 2654435761u : 0u);
        if (!f.isSet) continue;
        uint64_t valueHash = 0;
        if (m_definition->fields[i].type == TolvaneFieldType::I16)
            valueHash = std::hash<int16_t>{}(f.number);
        else if (f.text)
            valueHash = std::hash<std::string>{}(*f.text);
        h = h * 31 ^ valueHash;
    }
    return h;
}

bool TolvaneServiceRecord::IsSecretField(std::string_view name) {
    constexpr std::string_view kPassword = "Password";
    if (name == "password" || name == "tranId" || name == "transactionID") return true;
    return name.size() > kPassword.size() && name.substr(name.size() - kPassword.size()) == kPassword;
}

std::string TolvaneServiceRecord::description() const {
    // The login's answer carries the new session id.
    const bool secretResult = std::strcmp(m_definition->className, "TolvaneService_login_result") == 0;
    std::string text = m_definition->className;
    text += '(';
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const TolvaneFieldDef& def = m_definition->fields[i];
        if (i) text += ',';
        text += def.name;
        text += ':';
        const Field& f = m_fields[i];
        if (def.type == TolvaneFieldType::I16) {
            text += std::to_string(f.number);
            continue;
        }
        text += '"';
        if (!f.text)
            text += "(null)";
        else if (IsSecretField(def.name) || secretResult)
            text += kMaskedValue;
        else
            text += *f.text;
        text += '"';
    }
    text += ')';
    return text;
}

void TolvaneServiceRecord::encodeWithCoder(KeyedArchive& archive) const {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (!f.isSet) continue;
        const TolvaneFieldDef& def = m_definition->fields[i];
        if (def.type == TolvaneFieldType::I16)
            archive.encodeInt32(def.name, f.number);
        else
            archive.encodeObject(def.name, f.text);
    }
}

bool TolvaneServiceRecord::write(TProtocol& out, TolvaneError* error) const {
    try {
        out.writeStructBegin(m_definition->className);
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Field& f = m_fields[i];
            const TolvaneFieldDef& def = m_definition->fields[i];
            if (!f.isSet) continue;
            if (def.type == TolvaneFieldType::I16) {
                out.writeFieldBegin(def.name, apache::thrift::protocol::T_I16, def.id);
                out.writeI16(f.number);
            } else {
                if (!f.text) continue;
                out.writeFieldBegin(def.name, apache::thrift::protocol::T_STRING, def.id);
                out.writeString(*f.text);
            }
            out.writeFieldEnd();
        }
        out.writeFieldStop();
        out.writeStructEnd();
        return true;
    } catch (...) {
        CaptureTolvaneError(error);
        return false;
    }
}

bool TolvaneServiceRecord::read(TProtocol& in, TolvaneError* error) {
    try {
        std::string name;
        in.readStructBegin(name);
        for (;;) {
            TType type = apache::thrift::protocol::T_STOP;
            int16_t id = 0;
            in.readFieldBegin(name, type, id);
            if (type == apache::thrift::protocol::T_STOP) break;
            size_t index = npos;
            for (size_t i = 0; i < m_fields.size(); ++i)
                if (m_definition->fields[i].id == id) index = i;
            const bool declared =
                index != npos && static_cast<int>(type) == static_cast<int>(m_definition->fields[index].type);
            if (!declared) {
                in.skip(type);
            } else if (type == apache::thrift::protocol::T_I16) {
                int16_t value = 0;
                in.readI16(value);
                SetNumber(index, value);
            } else {
                std::string value;
                in.readString(value);
                SetText(index, std::move(value));
            }
            in.readFieldEnd();
        }
        in.readStructEnd();
        return true;
    } catch (...) {
        CaptureTolvaneError(error);
        return false;
    }
}

bool TolvaneServiceRecord::validate(TolvaneError*) const {
    return true;
}
