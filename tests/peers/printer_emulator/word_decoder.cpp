/*
 * Answers the "E" words of the emulated printer from a scripted state. Answer takes the lock,
 * records the frame, applies the silent ids and lets Word pick the reply by the id in byte 1;
 * tests change and copy the same state under the same mutex. An upload starts with 0x3C, grows
 * with 0x3E blocks and ends with 0x3D or 0x3F, which empties the upload buffer whatever the
 * outcome. 0x3D also makes a job of its task, while 0x40 makes one from the tasks stored last.
 */
#include "peers/printer_emulator/word_decoder.h"

#include <algorithm>
#include <cstring>

namespace zq::peers {

namespace {

// Low byte first: 2C 01 00 00 gives 300. Built byte by byte, so the address need not be aligned;
// the caller checks that four bytes are there.
uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t I32At(const uint8_t* p) {
    return static_cast<int32_t>(U32At(p));
}

void Append32(Reply& r, uint32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Two bytes the host ignores, the data length, the data, and the end byte.
Reply Data(const Reply& data) {
    Reply r = {0, 0};
    Append32(r, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(6);
    return r;
}

// Eleven bytes in all: two zeros, the length 4 0 0 0, the value and the 6. A value of -1 travels
// as FF FF FF FF.
Reply ResultWord(int32_t v) {
    Reply d;
    Append32(d, static_cast<uint32_t>(v));
    return Data(d);
}

// An empty text is still a reply, seven bytes with length 0, and so differs from silence.
Reply TextReply(const std::string& text) {
    return Data(Reply(text.begin(), text.end()));
}

// A fixed text field: its bytes up to the first NUL.
std::string FieldText(const uint8_t* p, size_t width) {
    const char* c = reinterpret_cast<const char*>(p);
    // strnlen stops at the width, so a field filled to its last byte needs no NUL.
    return std::string(c, strnlen(c, width));
}

// A text argument: the bytes after the word, without the NUL padding of short LAN frames.
std::string ArgumentText(const uint8_t* frame, size_t length) {
    // Also keeps length - 2 from wrapping around for a bare word.
    if (length <= 2) return {};
    std::string text(reinterpret_cast<const char*>(frame + 2), length - 2);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Escapes the quote and the backslash; other bytes pass unchanged.
std::string JsonEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Reflected CRC-32, low bit first, with the start value and the result inverted. The text
// 123456789 gives CBF43926 and empty input gives 0.
uint32_t Crc32Bitwise(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // The subtraction makes a mask: all ones when the low bit is set, so the polynomial is
        // applied, else zero.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The handler holds its own shared pointer, so the state outlives a caller that drops the returned
// one.
std::shared_ptr<WordDecoder> WordDecoder::InstallOn(ClassicDecoder& decoder) {
    auto words = std::make_shared<WordDecoder>();
    decoder.SetOpcodeHandler('E', [words](const uint8_t* frame, size_t length, PrinterState&) {
        return words->Answer(frame, length);
    });
    return words;
}

// The change runs with the mutex held, so it must not call back into this object: the mutex is not
// recursive and would deadlock.
void WordDecoder::With(const std::function<void(WordState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_state);
}

WordState WordDecoder::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

// Empty again after an end word, which resets the upload.
std::vector<uint8_t> WordDecoder::PendingUpload() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_upload.bytes;
}

// A frame without an id byte is neither recorded nor answered. Others are recorded before the
// silent check, so a test also sees the words left unanswered; a silent id does not reach Word and
// changes nothing else.
Replies WordDecoder::Answer(const uint8_t* frame, size_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (length < 2) return {};
    m_state.words.emplace_back(frame, frame + length);
    if (m_state.faults.silentIds.count(frame[1]) != 0) return {};
    // Lets Word ask for no reply at all, as it does for a silent block.
    bool silent = false;
    Reply reply = Word(frame, length, silent);
    if (silent) return {};
    return {reply};
}

// Needs the mutex held. Without jobs the text is []; a job 1 with 2 copies of task 1 "cube" gives
// [{"jobid":1,"copies":2,"tasks":[{"id":1,"name":"cube"}]}].
std::string WordDecoder::ListText(int list) const {
    if (list != 0) return {};
    std::string text = "[";
    for (const StoredJob& job : m_state.jobs) {
        if (text.size() > 1) text += ",";
        text += "{\"jobid\":" + std::to_string(job.id) + ",\"copies\":" + std::to_string(job.copies) +
                ",\"tasks\":[";
        for (size_t i = 0; i < job.taskIds.size(); ++i) {
            if (i > 0) text += ",";
            // A job may name a task that is not stored, as a reprint takes ids unchecked; its name
            // is then left empty.
            const auto task = std::find_if(m_state.tasks.begin(), m_state.tasks.end(),
                                           [&](const StoredTask& t) { return t.id == job.taskIds[i]; });
            text += "{\"id\":" + std::to_string(job.taskIds[i]) + ",\"name\":\"" +
                    JsonEscaped(task == m_state.tasks.end() ? std::string() : task->name) + "\"}";
        }
        text += "]}";
    }
    return text + "]";
}

// Called by Answer with the mutex held and at least two bytes in the frame.
Reply WordDecoder::Word(const uint8_t* f, size_t length, bool& silent) {
    WordState& s = m_state;
    const uint8_t id = f[1];
    // Counts the whole frame with its two leading bytes: a word with one 32-bit argument needs 6.
    auto needs = [&](size_t bytes) { return length >= bytes; };
    switch (id) {
        case 0x01:
            return ResultWord(s.accessState);
        case 0x02:
            return ResultWord(0);
        case 0x03: {
            if (!needs(6)) return ResultWord(-1);
            s.accessRequests.push_back(I32At(f + 2));
            return Data({static_cast<uint8_t>(s.faults.grantAccess ? 1 : 0)});
        }
        case 0x0A:
        case 0x14: {
            if (!needs(6)) return ResultWord(-1);
            const int list = id == 0x0A ? 0 : 1;
            const uint32_t page = U32At(f + 2);
            // Scripted pages replace the generated list; an empty script still counts as set and
            // serves empty texts.
            if (s.listPages[list]) {
                const auto& pages = *s.listPages[list];
                return TextReply(page < pages.size() ? pages[page] : std::string());
            }
            const std::string text = ListText(list);
            // Pages are cut by bytes, even inside an entry. With 2300 bytes and a page size of
            // 1000, pages 0 and 1 are full, page 2 has 300 bytes and page 3 is empty.
            const size_t start = static_cast<size_t>(page) * s.pageSize;
            return TextReply(start < text.size() ? text.substr(start, s.pageSize) : std::string());
        }
        case 0x0B:
            return TextReply(s.currentJobName);
        case 0x0C:
        case 0x15:
        case 0x0D:
        case 0x0E: {
            if (!needs(6)) return ResultWord(-1);
            const int32_t taskId = I32At(f + 2);
            const int variable = id == 0x0C ? 350 : id == 0x15 ? 353 : id == 0x0D ? 351 : 352;
            // The argument is compared with job ids here, whatever its name says. An id that
            // matches no job removes nothing and is still answered with 0; the tasks stay stored.
            if (id == 0x0C || id == 0x15) {
                auto& jobs = s.jobs;
                jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                          [&](const StoredJob& j) { return j.id == taskId; }),
                           jobs.end());
            }
            s.variables[variable] = 0;
            return ResultWord(0);
        }
        case 0x16: {
            // A reprint: a new job of the named tasks, the option byte its copies.
            if (!needs(4)) return ResultWord(-1);
            const size_t count = f[3];
            // Four bytes, the ids, then two 32-byte fields of which the second is the owner: two
            // tasks need 4 + 8 + 64 = 76 bytes.
            if (!needs(4 + 4 * count + 64)) return ResultWord(-1);
            StoredJob job;
            // Follows the last id and not the number of jobs, since jobs can be removed: jobs 1
            // and 3 give 4.
            job.id = s.jobs.empty() ? 1 : s.jobs.back().id + 1;
            job.copies = f[2];
            for (size_t i = 0; i < count; ++i) job.taskIds.push_back(I32At(f + 4 + 4 * i));
            job.owner = FieldText(f + 4 + 4 * count + 32, 32);
            s.jobs.push_back(job);
            return ResultWord(0);
        }
        case 0x1E:
        case 0x1F:
        case 0x20:
        case 0x22:
            return ResultWord(0);
        case 0x21:
            s.variables[316] = 0;
            return ResultWord(0);
        case 0x23:
            if (!needs(6)) return ResultWord(-1);
            // Zero asks for the stop point, eight bytes of layer and second; another argument is
            // acknowledged without being stored.
            if (U32At(f + 2) == 0) {
                Reply d;
                Append32(d, static_cast<uint32_t>(s.stopLayer));
                Append32(d, static_cast<uint32_t>(s.stopSecond));
                return Data(d);
            }
            return ResultWord(0);
        case 0x28:
            ++s.sdResets;
            return ResultWord(0);
        case 0x29:
        case 0x2A:
        case 0x50:
        case 0x51:
        case 0x52:
        case 0x48:
            return ResultWord(0);
        case 0x32:
        case 0x33:
            return TextReply(s.networkInfo[id - 0x32]);
        case 0x34:
        case 0x35:
            s.staticSettings.push_back(ArgumentText(f, length));
            return ResultWord(0);
        case 0x36:
            return Data(Reply(s.ssidArea, s.ssidArea + 64));
        case 0x37: {
            if (!needs(3)) return ResultWord(-1);
            const size_t index = f[2];
            return TextReply(index < s.accessPoints.size() ? s.accessPoints[index] : std::string());
        }
        case 0x38:
            s.joinTexts.push_back(ArgumentText(f, length));
            s.variables[326] = 0;
            return ResultWord(0);
        case 0x53:
            if (!needs(6)) return ResultWord(-1);
            // -1 reads the flag, so it cannot be stored as a value.
            if (I32At(f + 2) == -1) return ResultWord(s.autoPrintFlag);
            s.autoPrintFlag = I32At(f + 2);
            return ResultWord(0);
        case 0x5A:
        case 0x5B:
        case 0x5C:
            s.emailTexts.push_back(ArgumentText(f, length));
            return TextReply(s.emailAnswer);
        case 0x46: {
            if (!needs(6)) return ResultWord(-1);
            const int32_t count = I32At(f + 2);
            // The sign is checked first, because a negative count would turn into a huge size_t.
            // Three variables need 6 + 12 = 18 bytes.
            if (count < 0 || !needs(6 + 4 * static_cast<size_t>(count))) return ResultWord(-1);
            Reply d;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t n = I32At(f + 6 + 4 * i);
                // An unknown variable is created as 0. A scripted value wins and is used up
                // without touching the stored one: script 1, 2 over a stored 0 reads 1, 2, 0, 0.
                int32_t value = s.variables[n];
                auto script = s.variableReads.find(n);
                if (script != s.variableReads.end() && !script->second.empty()) {
                    value = script->second.front();
                    script->second.pop_front();
                }
                Append32(d, static_cast<uint32_t>(value));
            }
            return Data(d);
        }
        case 0x47: {
            if (!needs(6)) return ResultWord(-1);
            const int32_t count = I32At(f + 2);
            if (count < 0 || !needs(6 + 8 * static_cast<size_t>(count))) return ResultWord(-1);
            // Pairs of number and value, eight bytes each; if a number comes twice, the later
            // value stays.
            for (int32_t i = 0; i < count; ++i) s.variables[I32At(f + 6 + 8 * i)] = I32At(f + 10 + 8 * i);
            // A single write is answered with one byte, other counts with a 32-bit word.
            if (count == 1) return Data({1});
            return ResultWord(count);
        }
        case 0x3C: {
            if (!needs(70)) return ResultWord(-1);
            // A new header discards an unfinished upload. The upload is opened even when the
            // scripted header result is an error.
            m_upload = Upload{};
            m_upload.open = true;
            m_upload.size = U32At(f + 2);
            m_upload.time = FieldText(f + 6, 32);
            m_upload.owner = FieldText(f + 38, 32);
            return ResultWord(s.faults.headerResult);
        }
        case 0x3E: {
            if (!needs(10)) return ResultWord(-1);
            const uint32_t n = U32At(f + 2);
            if (!needs(10 + static_cast<size_t>(n)) || !m_upload.open) return ResultWord(-1);
            // Provisional: the count is stored once the block is answered, so a retry after
            // silence keeps its number.
            const int block = m_upload.blocks + 1;
            if (block == s.faults.silentBlock) {
                // -1 means the count has not begun. With silentTimes 2 the first two tries get
                // silence and the third goes through.
                if (m_upload.silentLeft < 0) m_upload.silentLeft = s.faults.silentTimes;
                if (m_upload.silentLeft > 0) {
                    --m_upload.silentLeft;
                    silent = true;
                    return {};
                }
            }
            m_upload.blocks = block;
            // A refused block still uses up its number, so its retry counts as the next block. The
            // failure mark stays until the next header or end word, and the upload cannot
            // complete.
            if (block == s.faults.badCrcBlock || Crc32Bitwise(f + 10, n) != U32At(f + 6)) {
                m_upload.crcFailed = true;
                return ResultWord(kCrcRefused);
            }
            // With blocks of 512 bytes and loseBlock 2, the totals answered are 512, 512 and 1024.
            if (block != s.faults.loseBlock) m_upload.bytes.insert(m_upload.bytes.end(), f + 10, f + 10 + n);
            return ResultWord(s.faults.totalAnswer ? *s.faults.totalAnswer
                                                   : static_cast<int32_t>(m_upload.bytes.size()));
        }
        case 0x3D:
        case 0x3F: {
            if (!needs(3)) return ResultWord(-1);
            const uint8_t flag = f[2];
            StoredTask task;
            task.owner = m_upload.owner;
            task.time = m_upload.time;
            task.endFlag = flag;
            task.bytes = std::move(m_upload.bytes);
            task.name = id == 0x3F ? FieldText(f + 3, length - 3) : std::string();
            // Worked out before the reset below, and from the task's bytes, as they have just been
            // moved out of the upload.
            const bool complete = m_upload.open && !m_upload.crcFailed && task.bytes.size() == m_upload.size;
            m_upload = Upload{};
            const bool abandoned = id == 0x3D ? flag == 2 : flag == 0xFF;
            if (abandoned) {
                s.abandoned.push_back(std::move(task));
                return ResultWord(s.faults.endResult.value_or(0));
            }
            // A scripted result ends the word here, so the task is not stored even when that
            // result is 0.
            if (s.faults.endResult) return ResultWord(*s.faults.endResult);
            if (!complete) return ResultWord(kIncompleteUpload);
            task.id = static_cast<int32_t>(s.tasks.size()) + 1;
            if (task.name.empty()) task.name = "task" + std::to_string(task.id);
            s.tasks.push_back(task);
            if (id == 0x3D) {
                StoredJob job;
                job.id = static_cast<int32_t>(s.jobs.size()) + 1;
                job.taskIds = {task.id};
                // Flags above 64 carry the copies: 67 means 3, while 64 or less means 1.
                job.copies = flag > 64 ? flag - 64 : 1;
                job.owner = task.owner;
                s.jobs.push_back(job);
                s.variables[261] = job.id;
                s.variables[317] = 0;
            }
            return ResultWord(0);
        }
        case 0x40: {
            if (!needs(68)) return ResultWord(-1);
            // With a scripted failure no job is made and the variables stay as they were.
            if (s.faults.jobResult != 0) return ResultWord(s.faults.jobResult);
            const int count = f[2];
            StoredJob job;
            job.id = static_cast<int32_t>(s.jobs.size()) + 1;
            job.copies = f[3];
            job.owner = FieldText(f + 36, 32);
            // Takes the newest tasks: with five stored and a count of 2 it starts at index 3. A
            // count above the number stored takes them all.
            for (int i = std::max(0, static_cast<int>(s.tasks.size()) - count);
                 i < static_cast<int>(s.tasks.size()); ++i)
                job.taskIds.push_back(s.tasks[static_cast<size_t>(i)].id);
            s.jobs.push_back(job);
            s.variables[261] = job.id;
            s.variables[318] = 0;
            return ResultWord(0);
        }
        default:
            return ResultWord(-1);
    }
}

}  // namespace zq::peers
