/*
 * Parses a PLY header into a list of elements with their properties, then walks the body in that
 * same order and hands each value to the callback registered for its property. Header and body go
 * through one buffered byte source, so the body starts exactly where the header's last line ended.
 * The calls have to come in order: open, read header, register callbacks, read body, close. The
 * handle owns the file and the element list, and the callbacks see one argument record that is
 * refilled for each value.
 */
#include "ext/ply/ply_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// One property line of the header plus the callback registered for it. With a null read_cb the
// values are still read, then dropped.
struct t_ply_property_ {
    std::string name;
    e_ply_type type = PLY_FLOAT32;
    e_ply_type length_type = PLY_UINT8;  // list properties only
    e_ply_type value_type = PLY_INT32;   // list properties only
    p_ply_read_cb read_cb = nullptr;
    void* pdata = nullptr;
    long idata = 0;
};

struct t_ply_element_ {
    std::string name;
    // Wider than long, which is 32 bits on some platforms; ply_set_read_cb clamps it for its
    // result.
    long long ninstances = 0;
    std::vector<t_ply_property_> properties;
};

// The single record ply_read passes to callbacks. It is overwritten for the next value and ends
// with ply_read, so a callback must copy what it wants to keep.
struct t_ply_argument_ {
    p_ply_element element = nullptr;
    long instance_index = 0;
    p_ply_property property = nullptr;
    long length = 0;
    long value_index = 0;
    double value = 0;
};

namespace {

constexpr size_t kBufferSize = 1 << 16;
// A header line or an ascii value longer than this is not PLY.
constexpr size_t kMaxWord = 1024;
constexpr size_t kMaxHeaderLine = 4096;

struct TypeName {
    const char* name;
    e_ply_type type;
};
// "list" is absent on purpose of the lookup: a word found here is always a scalar, so list items
// and lengths cannot be lists themselves.
constexpr TypeName kTypeNames[] = {
    {"int8", PLY_INT8},       {"char", PLY_INT8},     {"uint8", PLY_UINT8},     {"uchar", PLY_UINT8},
    {"int16", PLY_INT16},     {"short", PLY_INT16},   {"uint16", PLY_UINT16},   {"ushort", PLY_UINT16},
    {"int32", PLY_INT32},     {"int", PLY_INT32},     {"uint32", PLY_UINT32},   {"uint", PLY_UINT32},
    {"float32", PLY_FLOAT32}, {"float", PLY_FLOAT32}, {"float64", PLY_FLOAT64}, {"double", PLY_FLOAT64},
};

bool ParseType(const std::string& word, e_ply_type& type) {
    for (const TypeName& t : kTypeNames) {
        if (word == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// Bytes of one binary value. The default serves PLY_FLOAT64; PLY_LIST does not get here, because
// ply_read splits a list into its length and items first.
size_t TypeSize(e_ply_type type) {
    switch (type) {
        case PLY_INT8:
        case PLY_UINT8:
            return 1;
        case PLY_INT16:
        case PLY_UINT16:
            return 2;
        case PLY_INT32:
        case PLY_UINT32:
        case PLY_FLOAT32:
            return 4;
        default:
            return 8;
    }
}

// Decides which types may hold a list length and which ascii values are parsed as whole numbers.
bool IsIntegerType(e_ply_type type) {
    return type != PLY_FLOAT32 && type != PLY_FLOAT64 && type != PLY_LIST;
}

void DefaultError(p_ply, const char* message) {
    std::fprintf(stderr, "ply: %s\n", message);
}

// Runs of blanks count as one separator and a blank line gives no words, so "element  vertex 8"
// yields three words.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

}  // namespace

struct t_ply_ {
    std::FILE* file = nullptr;
    p_ply_error_cb error_cb = DefaultError;
    long idata = 0;
    void* pdata = nullptr;
    e_ply_storage_mode mode = PLY_DEFAULT;
    // Set only once end_header is reached after a valid format line; ply_read refuses to start
    // before that.
    bool header_read = false;
    std::vector<t_ply_element_> elements;
    // The bytes from pos up to len are read from the file but not yet consumed. They may already
    // belong to the body while the header is being parsed, so nothing may read the file past this
    // buffer.
    unsigned char buffer[kBufferSize];
    size_t pos = 0;
    size_t len = 0;

    void Error(const char* message) { error_cb(this, message); }

    // Next byte, or -1 at the end of the file.
    int Get() {
        if (pos == len) {
            len = std::fread(buffer, 1, kBufferSize, file);
            pos = 0;
            // A failed read looks the same as the end of the file. Both positions are now 0, so a
            // further call tries the file again instead of returning stale bytes.
            if (len == 0) return -1;
        }
        // The buffer is unsigned, so a byte 0xFF comes back as 255 and cannot be mistaken for -1.
        return buffer[pos++];
    }

    // On false, out may be partly filled.
    bool ReadBytes(unsigned char* out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int c = Get();
            if (c < 0) return false;
            out[i] = static_cast<unsigned char>(c);
        }
        return true;
    }

    // One header line without its line end; false at the end of the file or on an overlong line.
    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            const int c = Get();
            // A last line without a line feed still counts; only an empty remainder is the end.
            if (c < 0) return !line.empty();
            if (c == '\n') break;
            if (line.size() >= kMaxHeaderLine) return false;
            line.push_back(static_cast<char>(c));
        }
        // Accepts files with CR LF line ends. Only one CR is removed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    // Ascii values are separated by any white space, so line breaks in the body carry no meaning.
    // The one separator after the word is consumed as well. A word may hold kMaxWord characters;
    // one more makes the read fail.
    bool ReadWord(std::string& word) {
        word.clear();
        int c;
        do {
            c = Get();
        } while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f');
        while (c >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') {
            if (word.size() >= kMaxWord) return false;
            word.push_back(static_cast<char>(c));
            c = Get();
        }
        return !word.empty();
    }

    bool ReadAscii(e_ply_type type, double& value) {
        std::string word;
        if (!ReadWord(word)) return false;
        const char* first = word.data();
        const char* last = word.data() + word.size();
        // std::from_chars does not accept a leading plus sign.
        if (first != last && *first == '+') ++first;
        if (IsIntegerType(type)) {
            long long v = 0;
            auto [ptr, ec] = std::from_chars(first, last, v);
            // The whole word has to be used up: for an integer type "3.0" stops at the point and
            // is rejected.
            if (ec != std::errc() || ptr != last) return false;
            long long lo = 0, hi = 0;
            switch (type) {
                case PLY_INT8:
                    lo = -128, hi = 127;
                    break;
                case PLY_UINT8:
                    lo = 0, hi = 255;
                    break;
                case PLY_INT16:
                    lo = -32768, hi = 32767;
                    break;
                case PLY_UINT16:
                    lo = 0, hi = 65535;
                    break;
                case PLY_INT32:
                    lo = std::numeric_limits<std::int32_t>::min(),
                    hi = std::numeric_limits<std::int32_t>::max();
                    break;
                default:
                    lo = 0, hi = std::numeric_limits<std::uint32_t>::max();
                    break;
            }
            // Checks the declared type, not just long long: 300 for a uint8 property fails rather
            // than wrapping to 44.
            if (v < lo || v > hi) return false;
            value = static_cast<double>(v);
            return true;
        }
        double v = 0;
        auto [ptr, ec] = std::from_chars(first, last, v);
        // Out-of-range values come back as errors with the value untouched; keep them as infinity.
        if (ec == std::errc::result_out_of_range && ptr == last) {
            value = (*first == '-') ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        if (ec != std::errc() || ptr != last) return false;
        // Rounds to float precision, so an ascii float32 property gives the same kind of value as
        // a binary one: 0.1 becomes about 0.100000001.
        value = type == PLY_FLOAT32 ? static_cast<double>(static_cast<float>(v)) : v;
        return true;
    }

    bool ReadBinary(e_ply_type type, double& value) {
        unsigned char raw[8];
        const size_t n = TypeSize(type);
        if (!ReadBytes(raw, n)) return false;
        // Reverses the bytes into little-endian order, so that the assembly below serves both
        // encodings. A one-byte value has nothing to swap.
        if (mode == PLY_BIG_ENDIAN) {
            for (size_t i = 0; i < n / 2; ++i) std::swap(raw[i], raw[n - 1 - i]);
        }
        std::uint64_t bits = 0;
        // Built by shifts, which makes the result independent of the machine's own byte order.
        // Big-endian bytes 01 02 are swapped to 02 01 and give 2 + (1 << 8) = 258.
        for (size_t i = 0; i < n; ++i) bits |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
        switch (type) {
            case PLY_INT8:
                // The narrowing cast restores the sign: the byte 0xFF is 255 in bits and becomes
                // -1 here.
                value = static_cast<std::int8_t>(bits);
                break;
            case PLY_UINT8:
                value = static_cast<std::uint8_t>(bits);
                break;
            case PLY_INT16:
                value = static_cast<std::int16_t>(bits);
                break;
            case PLY_UINT16:
                value = static_cast<std::uint16_t>(bits);
                break;
            case PLY_INT32:
                value = static_cast<std::int32_t>(bits);
                break;
            case PLY_UINT32:
                value = static_cast<std::uint32_t>(bits);
                break;
            case PLY_FLOAT32: {
                const auto b = static_cast<std::uint32_t>(bits);
                float f;
                // Copies the bit pattern; a cast would convert the integer's numeric value
                // instead.
                std::memcpy(&f, &b, sizeof f);
                value = f;
                break;
            }
            default: {
                double d;
                std::memcpy(&d, &bits, sizeof d);
                value = d;
                break;
            }
        }
        return true;
    }

    // Each of the integer types has at most 32 bits, so a double holds its values exactly.
    bool ReadValue(e_ply_type type, double& value) {
        return mode == PLY_ASCII ? ReadAscii(type, value) : ReadBinary(type, value);
    }
};

// A file that cannot be opened gives null without a message; a wrong first line is reported
// through the callback first.
p_ply ply_open(const char* name, p_ply_error_cb error_cb, long idata, void* pdata) {
    if (name == nullptr) return nullptr;
    // Binary mode matters where text mode translates line ends, which would corrupt a binary body.
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return nullptr;
    auto* ply = new t_ply_;
    ply->file = file;
    // The callback and user data are stored before the first line is checked, so an error callback
    // can already fetch them from the handle.
    if (error_cb != nullptr) ply->error_cb = error_cb;
    ply->idata = idata;
    ply->pdata = pdata;
    std::string magic;
    // The line must be exactly "ply", in lower case and without blanks.
    if (!ply->ReadLine(magic) || magic != "ply") {
        ply->Error("not a PLY file");
        ply_close(ply);
        return nullptr;
    }
    return ply;
}

// Consumes lines up to and including end_header, which leaves the next byte as the first of the
// body. It succeeds once per handle; a call after that returns 0.
int ply_read_header(p_ply ply) {
    if (ply == nullptr || ply->header_read) return 0;
    std::string line;
    bool have_format = false;
    for (;;) {
        if (!ply->ReadLine(line)) {
            ply->Error("header ends early");
            return 0;
        }
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty()) continue;
        const std::string& key = words[0];
        if (key == "end_header") {
            if (!have_format) {
                ply->Error("no format line");
                return 0;
            }
            ply->header_read = true;
            return 1;
        }
        if (key == "comment" || key == "obj_info") continue;
        if (key == "format") {
            // A second format line is refused too, so the storage mode cannot change once set.
            if (have_format || words.size() != 3 || words[2] != "1.0") {
                ply->Error("bad format line");
                return 0;
            }
            if (words[1] == "ascii") {
                ply->mode = PLY_ASCII;
            } else if (words[1] == "binary_little_endian") {
                ply->mode = PLY_LITTLE_ENDIAN;
            } else if (words[1] == "binary_big_endian") {
                ply->mode = PLY_BIG_ENDIAN;
            } else {
                ply->Error("unknown storage mode");
                return 0;
            }
            have_format = true;
        } else if (key == "element") {
            // Stays -1 for a wrong number of words, trailing characters or a number too large for
            // long long, so one check below rejects these together with negative counts.
            long long count = -1;
            if (words.size() == 3) {
                const std::string& c = words[2];
                auto [ptr, ec] = std::from_chars(c.data(), c.data() + c.size(), count);
                if (ec != std::errc() || ptr != c.data() + c.size()) count = -1;
            }
            if (count < 0) {
                ply->Error("bad element line");
                return 0;
            }
            t_ply_element_ element;
            element.name = words[1];
            element.ninstances = count;
            ply->elements.push_back(std::move(element));
        } else if (key == "property") {
            if (ply->elements.empty()) {
                ply->Error("property outside an element");
                return 0;
            }
            t_ply_property_ property;
            // For example "property list uchar int vertex_indices": length type, item type, name.
            // The length type must be an integer type, while items may be floating point.
            if (words.size() == 5 && words[1] == "list") {
                property.type = PLY_LIST;
                if (!ParseType(words[2], property.length_type) || !IsIntegerType(property.length_type) ||
                    !ParseType(words[3], property.value_type)) {
                    ply->Error("bad list property");
                    return 0;
                }
                property.name = words[4];
            } else if (words.size() == 3 && ParseType(words[1], property.type)) {
                property.name = words[2];
            } else {
                ply->Error("bad property line");
                return 0;
            }
            // A property belongs to the element line most recently read, and its place in this
            // vector is its place in each instance of the body.
            ply->elements.back().properties.push_back(std::move(property));
        } else {
            ply->Error("unknown header line");
            return 0;
        }
    }
}

// Finds elements only after ply_read_header has filled the list. The first element and property
// with matching names win, and registering again replaces the earlier callback. A result of 0 can
// also mean that the element exists with no instances.
long ply_set_read_cb(p_ply ply, const char* element_name, const char* property_name, p_ply_read_cb read_cb,
                     void* pdata, long idata) {
    if (ply == nullptr || element_name == nullptr || property_name == nullptr) return 0;
    for (t_ply_element_& element : ply->elements) {
        if (element.name != element_name) continue;
        for (t_ply_property_& property : element.properties) {
            if (property.name != property_name) continue;
            property.read_cb = read_cb;
            property.pdata = pdata;
            property.idata = idata;
            // Clamped instead of cast, so a count beyond long does not turn negative.
            return element.ninstances > std::numeric_limits<long>::max()
                       ? std::numeric_limits<long>::max()
                       : static_cast<long>(element.ninstances);
        }
        return 0;
    }
    return 0;
}

// Every value is read even when no callback wants it, because the position of the next one depends
// on it. Callbacks made before an error are not undone, so a caller may hold partial data when
// this returns 0.
int ply_read(p_ply ply) {
    if (ply == nullptr || !ply->header_read) return 0;
    t_ply_argument_ argument;
    for (t_ply_element_& element : ply->elements) {
        // An element without properties has nothing to read, whatever its count says.
        if (element.properties.empty()) continue;
        // The pointers in the argument stay valid during the read, as nothing here adds to the
        // element or property vectors.
        argument.element = &element;
        for (long long instance = 0; instance < element.ninstances; ++instance) {
            argument.instance_index = static_cast<long>(instance);
            for (t_ply_property_& property : element.properties) {
                argument.property = &property;
                if (property.type != PLY_LIST) {
                    if (!ply->ReadValue(property.type, argument.value)) {
                        ply->Error("body ends early or holds a bad value");
                        return 0;
                    }
                    argument.length = 1;
                    argument.value_index = 0;
                    if (property.read_cb != nullptr && !property.read_cb(&argument)) {
                        ply->Error("stopped by the caller");
                        return 0;
                    }
                    continue;
                }
                double length = 0;
                // Signed length types can hold a negative number, which is refused here.
                if (!ply->ReadValue(property.length_type, length) || length < 0) {
                    ply->Error("bad list length");
                    return 0;
                }
                argument.length = static_cast<long>(length);
                // The length gets its own call before the items, so the caller can prepare for
                // them. A list "3 7 8 9" makes four calls: index -1 with value 3, then indices 0,
                // 1, 2 with values 7, 8, 9, each with length 3.
                argument.value_index = -1;
                argument.value = length;
                if (property.read_cb != nullptr && !property.read_cb(&argument)) {
                    ply->Error("stopped by the caller");
                    return 0;
                }
                // An empty list makes just the length call.
                for (long i = 0; i < argument.length; ++i) {
                    if (!ply->ReadValue(property.value_type, argument.value)) {
                        ply->Error("body ends early or holds a bad value");
                        return 0;
                    }
                    argument.value_index = i;
                    if (property.read_cb != nullptr && !property.read_cb(&argument)) {
                        ply->Error("stopped by the caller");
                        return 0;
                    }
                }
            }
        }
    }
    return 1;
}

// The handle is freed even when closing the file fails. Element and property pointers taken from
// it in callbacks end with it.
int ply_close(p_ply ply) {
    if (ply == nullptr) return 0;
    const bool ok = std::fclose(ply->file) == 0;
    delete ply;
    return ok ? 1 : 0;
}

// This is the data given to ply_open; the data registered per property comes from
// ply_get_argument_user_data. Either output may be null if it is not wanted.
int ply_get_ply_user_data(p_ply ply, void** pdata, long* idata) {
    if (ply == nullptr) return 0;
    if (pdata != nullptr) *pdata = ply->pdata;
    if (idata != nullptr) *idata = ply->idata;
    return 1;
}

// PLY_DEFAULT until the header's format line has been read.
e_ply_storage_mode ply_get_storage_mode(p_ply ply) {
    return ply == nullptr ? PLY_DEFAULT : ply->mode;
}

// For the call with index -1 this is the list length itself.
double ply_get_argument_value(p_ply_argument argument) {
    return argument == nullptr ? 0.0 : argument->value;
}

int ply_get_argument_element(p_ply_argument argument, p_ply_element* element, long* instance_index) {
    if (argument == nullptr) return 0;
    if (element != nullptr) *element = argument->element;
    if (instance_index != nullptr) *instance_index = argument->instance_index;
    return 1;
}

int ply_get_argument_property(p_ply_argument argument, p_ply_property* property, long* length,
                              long* value_index) {
    if (argument == nullptr) return 0;
    if (property != nullptr) *property = argument->property;
    if (length != nullptr) *length = argument->length;
    if (value_index != nullptr) *value_index = argument->value_index;
    return 1;
}

// Reads the property's current registration, so each callback sees the pointer and number given
// along with it in ply_set_read_cb.
int ply_get_argument_user_data(p_ply_argument argument, void** pdata, long* idata) {
    if (argument == nullptr || argument->property == nullptr) return 0;
    if (pdata != nullptr) *pdata = argument->property->pdata;
    if (idata != nullptr) *idata = argument->property->idata;
    return 1;
}
