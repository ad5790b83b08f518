#include "peers/printer_emulator/classic_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "peers/printer_emulator/wire_values.h"

namespace zq::peers {

namespace {

constexpr uint8_t kEnd = 6;

void Add32(Reply& r, uint32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Reply Ended(Reply r) {
    r.push_back(kEnd);
    return r;
}

Reply Word(int32_t v) {
    Reply r;
    Add32(r, static_cast<uint32_t>(v));
    return Ended(r);
}

Reply Ack() {
    return {kEnd};
}

int32_t Var(const PrinterState& s, int n) {
    const auto it = s.systemVariables.find(n);
    return it == s.systemVariables.end() ? 0 : it->second;
}

RecordBytes Record(const uint8_t* p) {
    RecordBytes r;
    std::memcpy(r.data(), p, 20);
    return r;
}

// The older information form: a short first reply, then the record in pieces.
Replies OlderInformation(const PrinterState& s) {
    const uint8_t* block = s.informationBlock.data();
    Replies out;
    out.push_back(Ended({0, 0, 0}));
    out.push_back(Ended(Reply(block, block + 28)));
    Reply model(block + 28, block + 28 + strnlen(reinterpret_cast<const char*>(block + 28), 64));
    model.push_back(0);
    out.push_back(Ended(model));
    Reply geometry(block + 92, block + 92 + 36);
    geometry.resize(52, 0);
    Add32(geometry, static_cast<uint32_t>(I32(block + 144)));
    out.push_back(Ended(geometry));
    const int32_t sets = I32(block + 144);
    for (int32_t i = 0; i < sets && i < 10; ++i) {
        const uint8_t* set = block + 148 + 136 * i;
        Reply name(set, set + strnlen(reinterpret_cast<const char*>(set), 16));
        name.push_back(0);
        out.push_back(Ended(name));
        out.push_back(Ended(Reply(set + 16, set + 16 + 60)));
        out.push_back(Ended(Reply(set + 76, set + 76 + 60)));
    }
    out.push_back(Ack());
    return out;
}

std::string Text(const char* prefix, std::initializer_list<double> values) {
    std::string t = prefix;
    for (double v : values) t += " " + std::to_string(v);
    return t;
}

}  // namespace

std::vector<uint8_t> AccessPointEntry(const std::string& ssid) {
    std::vector<uint8_t> entry(42, 0);
    const uint16_t word = static_cast<uint16_t>(ssid.size() << 10);
    entry[0] = static_cast<uint8_t>(word);
    entry[1] = static_cast<uint8_t>(word >> 8);
    std::memcpy(entry.data() + 4, ssid.data(), std::min<size_t>(ssid.size(), 38));
    return entry;
}

void ClassicDecoder::SetOpcodeHandler(uint8_t opcode, OpcodeHandler handler) {
    m_extra[opcode] = std::move(handler);
}

Replies ClassicDecoder::Answer(const uint8_t* f, size_t n, PrinterState& s) const {
    if (n == 0) return {};
    const auto extra = m_extra.find(f[0]);
    if (extra != m_extra.end()) return extra->second(f, n, s);
    if (s.machine.enabled)
        if (auto answered = MachineFrame(f, n, s)) return *answered;
    auto at = [&](size_t i) -> uint8_t { return i < n ? f[i] : 0; };
    switch (f[0]) {
        case 0x01:
            if (s.firmwareNumber == 100) return {{0x07, 0x06}};
            return {Word(s.firmwareNumber)};
        case '"': {
            const uint8_t block = at(1), length = at(2);
            if (n < 3u + length) return {};
            s.dataBlocks[block] = std::vector<uint8_t>(f + 3, f + 3 + length);
            return {Ended({length})};
        }
        case '#': {
            Reply data(at(2), 0);
            const auto it = s.dataBlocks.find(at(1));
            if (it != s.dataBlocks.end())
                std::memcpy(data.data(), it->second.data(), std::min(data.size(), it->second.size()));
            return {Ended(data)};
        }
        case '.':
            s.lastCartridgeFrame.assign(f, f + std::min<size_t>(n, 22));
            return {Ended({s.cartridgeResult})};
        case '/': {
            // One packet of up to 255 records, or 64-byte USB packets of up to 3 records each
            // written at once (the last one ends after its records).
            for (size_t at0 = 0; at0 + 2 <= n && f[at0] == '/';) {
                const size_t count = f[at0 + 1];
                for (size_t i = 0; i < count && at0 + 2 + 20 * (i + 1) <= n; ++i) {
                    s.programBuffer.push_back(Record(f + at0 + 2 + 20 * i));
                    s.streamedRecords.push_back(Record(f + at0 + 2 + 20 * i));
                }
                if (count > 3) break;
                at0 += 64;
            }
            return {};
        }
        case 'F': {
            int32_t free = s.freeSlots;
            if (!s.freeSlotAnswers.empty()) {
                free = s.freeSlotAnswers.front();
                s.freeSlotAnswers.erase(s.freeSlotAnswers.begin());
            }
            return {Word(free)};
        }
        case 'C':
            s.programBuffer.clear();
            s.motion.push_back("C");
            return {Ack()};
        case 'D': {
            const uint8_t code = at(1);
            if (code == 0x04) return {Word(static_cast<int32_t>(s.systemFuncs))};
            if (code == 0x02) return {Word(static_cast<int32_t>(s.systemFuncs2))};
            if (n < 6) return {};
            const uint32_t value = static_cast<uint32_t>(I32(f + 2));
            (code == 0x05 ? s.systemFuncs : s.systemFuncs2) = value;
            return {Word(static_cast<int32_t>(value))};
        }
        case 'I':
            return {Ended({static_cast<uint8_t>('0' + s.inPorts[at(1) - '0'])})};
        case 'J':
        case 'j':
            s.motion.push_back(
                Text(f[0] == 'j' ? "j" : "J", {static_cast<double>(at(1)), F32(f + 2), F32(f + 6)}));
            return {Ack()};
        case 'L': {
            if (at(1) >= 0x50) {
                Reply record(20, 0);
                const auto it = s.storedPrograms.find(at(1) - 0x50);
                if (it != s.storedPrograms.end() && at(2) < it->second.size())
                    std::memcpy(record.data(), it->second[at(2)].data(), 20);
                return {Ended(record)};
            }
            s.loadedProgram = at(1) - '0';
            s.loadedPrograms.push_back(s.loadedProgram);
            return {Word(s.loadedProgram)};
        }
        case 'N':
            if (at(1) == 'B' && at(2) == 'A') {
                Reply r;
                Add32(r, static_cast<uint32_t>(s.stopLayer));
                r.resize(16, 0);
                Add32(r, static_cast<uint32_t>(s.stopJobWord));
                return {Ended(r)};
            }
            return {Ended({s.resumeResult})};
        case 'O':
            s.outPorts[at(1) - '0'] = at(2) - '0';
            return {Ack()};
        case 'P':
        case 'S':
        case 'X':
            s.motion.push_back(std::string(1, static_cast<char>(f[0])));
            if (f[0] == 'X') s.systemVariables[0] = 2;
            if (f[0] == 'S') s.systemVariables[0] = 3;
            return {Ack()};
        case 'R':
            if (at(1) == 'w' && s.olderInformationForm) return OlderInformation(s);
            return {Ended(Reply(s.informationBlock.begin(), s.informationBlock.end()))};
        case 'U': {
            s.romBlocks[at(1)].push_back(s.updateBuffer);
            return {Word(1)};
        }
        case 'V':
            if (n < 6) return {};
            s.systemVariables[at(1)] = I32(f + 2);
            return {Ack()};
        case 'W': {
            const int32_t count = static_cast<int32_t>(s.programBuffer.size());
            s.romPrograms.push_back(s.programBuffer);
            return {Word(count)};
        }
        case 'c': {
            if (n < 7) return {};
            if (s.loseSdSaves > 0) {
                --s.loseSdSaves;
                s.programBuffer.clear();
                return {};
            }
            s.sdSaves.push_back({at(1), at(2), static_cast<uint32_t>(I32(f + 3)), s.programBuffer});
            s.programBuffer.clear();
            ++s.systemVariables[193];
            return {};
        }
        case 'l':
            s.motion.push_back("l " + std::to_string(at(1)) + " " + std::to_string(at(2)));
            return {Ack()};
        case 'p':
            return {Word(s.axisRaw[static_cast<size_t>((at(1) - '0') & 3)])};
        case 'r':
            if (at(1) == 0x01) return {Ended(Reply(s.statusBlock.begin(), s.statusBlock.end()))};
            if (at(1) == 0x02) {
                Reply r;
                for (int32_t m : s.cartridge) Add32(r, static_cast<uint32_t>(m));
                return {Ended(r)};
            }
            return {Word(s.totalPrintTime)};
        case 's':
            s.motion.push_back("s " + std::to_string(at(1) - '0'));
            return {Ack()};
        case 'u': {
            const uint8_t length = at(2);
            if (n < 3u + length) return {};
            if (at(1) == 1) s.updateBuffer.clear();
            s.updateBuffer.insert(s.updateBuffer.end(), f + 3, f + 3 + length);
            return {Word(length)};
        }
        case 'v':
            return {Word(Var(s, at(1)))};
        case 'w':
            if (at(1) == 0x02) {
                ++s.parameterErases;
                s.romBlocks.clear();
            } else if (at(1) == 0x01) {
                ++s.programErases;
                s.romPrograms.clear();
            }
            return {Ended({'S'})};
        case 0x80: {
            Reply r = {0x80, 0, static_cast<uint8_t>(s.accessPoints.size())};
            return {Ended(r)};
        }
        case 0x81: {
            Reply r = {0x81, 0};
            const size_t i = at(2);
            if (i < s.accessPoints.size())
                r.insert(r.end(), s.accessPoints[i].begin(), s.accessPoints[i].end());
            return {Ended(r)};
        }
        case 0x82:
            s.lastAddressBlock.assign(f + 2, f + std::min<size_t>(n, 26));
            return {Ended({0x82, 0, 1})};
        case 0x83:
            s.lastConnectFrame.assign(f, f + std::min<size_t>(n, 69));
            return {Ended({0x83, 0, 1})};
        case 0x84: {
            Reply r = {0x84, 0};
            r.insert(r.end(), s.wifiStatus.begin(), s.wifiStatus.end());
            return {Ended(r)};
        }
        case 0x86:
            s.accessModeByte = at(2);
            if (n >= 27) std::memcpy(s.accessFields.data(), f + 3, 24);
            return {Ended({0x86, 0, 1})};
        case 0x87: {
            Reply r = {0x87, 0, s.accessModeByte};
            r.insert(r.end(), s.accessFields.begin(), s.accessFields.end());
            return {Ended(r)};
        }
        default:
            return {};
    }
}

}  // namespace zq::peers
