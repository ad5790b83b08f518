// zq-printer-emulator: emulated printers on this machine, for trying the printer pages by
// hand. It starts network printers at 127.0.0.2, .3, ... and a USB printer served on a Unix
// socket, prints how to point ZQ Studio at them, and runs until SIGINT or SIGTERM, which end
// it cleanly with status 0. A program of the tests: built with them, never packaged.

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/printer_emulator/emulated_printers.h"
#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/probe_rig.h"
#include "peers/printer_emulator/usb_adapter.h"
#include "peers/printer_emulator/usb_socket_server.h"
#include "peers/printer_emulator/word_decoder.h"

namespace {

namespace peers = zq::peers;

// The defaults are plain text here, while the values in effect stand in Options and Parse, so a
// changed default has to be changed in both places. Parse prints this text to standard output for
// --help and to standard error after a bad argument.
constexpr char kUsage[] =
    "Usage: zq-printer-emulator [options]\n"
    "Emulated printers on this machine for trying ZQ Studio's printer pages by hand.\n"
    "  --lan SERIAL[,type=T][,hardware=H][,password=P][,name=N]\n"
    "                      a network printer (repeatable; at 127.0.0.2, 127.0.0.3, ...);\n"
    "                      default one: 700, type 10001 (a ZQ Alto), hardware 10000 (a\n"
    "                      network-generation printer), no password\n"
    "  --usb SERIAL[,type=T][,hardware=H]\n"
    "                      the USB printer; default 800, type 10005 (a ZQ Petit), hardware 500\n"
    "  --no-usb            no USB printer\n"
    "  --port PORT         the printers' discovery port (UDP; default 31246)\n"
    "  --usb-socket PATH   where the USB bus is served (default\n"
    "                      $XDG_RUNTIME_DIR/zq-printer-emulator.sock)\n"
    "  --frame-ms MS       emulated time each command frame takes for the moving parts,\n"
    "                      heaters and filament programs (default 2000; 0: not emulated)\n"
    "  --probe-height MM   the nozzle probe touches at MM over the plate (the moving parts\n"
    "                      are then not emulated)\n"
    "Other type codes: 10104 ZQ Petit, 10112 ZQ Petit 2, 10113 ZQ Alto 3, 10116 R7.\n";

// The maker's PLA, the material of the spools the printers hold.
constexpr int32_t kMakersPla = 0x010100;

// One printer as asked for on the command line. An empty password means none, and Run replaces an
// empty name by one made from the serial, such as "Emulated 700". For the USB printer both stay
// empty, since ParsePrinter refuses these keys there.
struct PrinterOptions {
    int32_t serial = 0;
    int32_t type = 0;
    int32_t hardware = 0;
    std::string password;
    std::string name;
};

// What Parse hands to Run. The network list starts empty so that a first --lan replaces the
// default printer instead of adding to it; Parse puts the default in only when the list is still
// empty at the end.
struct Options {
    std::vector<PrinterOptions> lan;
    // Both --usb and --no-usb overwrite this, so the later one on the command line wins.
    std::optional<PrinterOptions> usb = PrinterOptions{800, 10005, 500, {}, {}};
    uint16_t port = 31246;
    std::string usbSocket;
    int frameMs = 2000;
    std::optional<double> probeHeight;
};

// The whole text must be one decimal number from low to high, both included. from_chars skips no
// blanks, takes no plus sign and stops at the first foreign character, so "80x" fails because end
// falls short of the text's end. When this returns false, out may already hold a number, such as
// 70000 for a port, so it counts only after true.
bool Number(std::string_view text, long long low, long long high, long long& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

// "SERIAL[,key=value...]"; false for a field it does not know or a value out of range.
bool ParsePrinter(std::string_view text, bool network, PrinterOptions& printer) {
    std::vector<std::string_view> fields;
    // Cuts at each comma and leaves the rest in text: "700,type=10113" gives "700" and then
    // "type=10113". The last field is added after the loop, so fields[0] exists even for empty
    // text. A comma at the end yields an empty field, which is refused below for want of an equals
    // sign.
    for (size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1))
        fields.push_back(text.substr(0, comma));
    fields.push_back(text);
    long long value = 0;
    if (!Number(fields[0], 1, 0x7FFFFFFF, value)) return false;
    printer.serial = static_cast<int32_t>(value);
    for (size_t i = 1; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        if (equals == std::string_view::npos) return false;
        // Only the first equals sign splits, so a password may contain more of them, but no comma,
        // as the fields are cut there first.
        const std::string_view key = fields[i].substr(0, equals), given = fields[i].substr(equals + 1);
        // A known key with a value out of range fails its condition, matches no other branch and
        // ends in the refusal. A key given twice keeps its last value; one left out keeps what the
        // caller had put in printer.
        if (key == "type" && Number(given, 10000, 99999, value)) {
            printer.type = static_cast<int32_t>(value);
        } else if (key == "hardware" && Number(given, 0, 0x7FFFFFFF, value)) {
            printer.hardware = static_cast<int32_t>(value);
        } else if (network && key == "password") {
            printer.password = given;
        } else if (network && key == "name" && !given.empty()) {
            printer.name = given;
        } else {
            return false;
        }
    }
    return true;
}

// An XDG_RUNTIME_DIR that is unset or not absolute is passed over. The path in /tmp carries the
// user id, for example /tmp/zq-printer-emulator-1000.sock for user 1000, so that two users do not
// meet at the same path.
std::string DefaultUsbSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/zq-printer-emulator.sock";
    return "/tmp/zq-printer-emulator-" + std::to_string(getuid()) + ".sock";
}

// nullopt (after a word on standard error) for arguments that make no run.
std::optional<Options> Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The argument after the option, or null at the end of the line. Options without a value
        // are handled before the null check and never reach the extra ++i at the end of the loop
        // body, which steps over a used value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--no-usb") {
            options.usb.reset();
            continue;
        } else if (value == nullptr) {
            ok = false;
        } else if (arg == "--lan") {
            PrinterOptions printer{0, 10001, 10000, {}, {}};
            ok = ParsePrinter(value, true, printer);
            options.lan.push_back(printer);
        } else if (arg == "--usb") {
            PrinterOptions printer{0, 10005, 500, {}, {}};
            ok = ParsePrinter(value, false, printer);
            options.usb = printer;
        } else if (arg == "--port") {
            ok = Number(value, 1, 65535, number);
            options.port = static_cast<uint16_t>(number);
        } else if (arg == "--usb-socket") {
            options.usbSocket = value;
            ok = !options.usbSocket.empty();
        } else if (arg == "--frame-ms") {
            ok = Number(value, 0, 3600000, number);
            options.frameMs = static_cast<int>(number);
        } else if (arg == "--probe-height") {
            char* end = nullptr;
            options.probeHeight = std::strtod(value, &end);
            // strtod leaves end at the start when it finds no number, and before the first
            // character it could not use otherwise. The range check also turns away infinity, and
            // NaN, for which both comparisons are false.
            ok = end != value && *end == '\0' && *options.probeHeight > 0 && *options.probeHeight < 1000;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "zq-printer-emulator: cannot use \"%s%s%s\"\n\n%s", argv[i],
                         value ? " " : "", value ? value : "", kUsage);
            return std::nullopt;
        }
        ++i;
    }
    if (options.lan.empty()) options.lan.push_back({700, 10001, 10000, {}, {}});
    if (options.lan.size() > 200) {
        std::fputs("zq-printer-emulator: at most 200 network printers\n", stderr);
        return std::nullopt;
    }
    if (options.usbSocket.empty()) options.usbSocket = DefaultUsbSocket();
    return options;
}

// Idle and homed, a full spool of the maker's PLA, the nozzle 140 mm over the plate; the
// moving parts on emulated time, or the probe rig.
void LoadPrinter(peers::PrinterState& s, const PrinterOptions& printer, const Options& options) {
    peers::LoadInformation(s, printer.serial, printer.type, printer.hardware);
    peers::LoadNozzleHeight(s, 140);
    peers::LoadFullSpool(s, kMakersPla);
    s.systemVariables[0] = 3;
    s.statusBlock[0] = 3;
    s.machine.enabled = options.frameMs > 0 && !options.probeHeight;
    s.machine.msPerFrame = options.frameMs;
}

// The probe rig keeps the Z position itself, so it goes without the emulated moving parts.
void InstallProbe(peers::ClassicDecoder& decoder, const Options& options) {
    if (!options.probeHeight) return;
    peers::ProbeSettings probe;
    probe.touchHeights = {*options.probeHeight};
    peers::ProbeRig::InstallOn(decoder)->Set(probe);
}

std::shared_ptr<peers::ClassicDecoder> MakeLanDecoder(const Options& options) {
    auto decoder = std::make_shared<peers::ClassicDecoder>();
    // The network words first: the LAN link asks in them whatever the printer's generation.
    peers::WordDecoder::InstallOn(*decoder)->With(peers::LoadNetworkWords);
    InstallProbe(*decoder, options);
    return decoder;
}

// Used by main to block the signals and by Run to wait for them. Both need the same set: sigwait
// requires its signals to be blocked, and a signal that is blocked but not waited for would no
// longer end the program.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The socket server removes what is at its path first: only ever an old socket of this user
// that nobody serves any more.
bool SocketPathFree(const std::string& path) {
    struct stat status {};
    // lstat looks at a symbolic link itself, so a link is not taken for a socket even when it
    // points to one.
    if (lstat(path.c_str(), &status) != 0) return true;
    if (!S_ISSOCK(status.st_mode) || status.st_uid != getuid()) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting tells a live socket from a leftover: it succeeds while a process listens there
    // and is refused for a file whose server has gone.
    const bool served =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) close(probe);
    return !served;
}

int Run(const Options& options) {
    std::vector<std::unique_ptr<peers::PrinterEmulator>> lan;
    for (size_t i = 0; i < options.lan.size(); ++i) {
        const PrinterOptions& printer = options.lan[i];
        peers::LanIdentity id;
        id.address = "127.0.0." + std::to_string(2 + i);
        id.discoveryPort = options.port;
        id.serial = static_cast<uint32_t>(printer.serial);
        id.secondId = 300;
        id.typeCode = printer.type;
        id.name = Utf16(printer.name.empty() ? "Emulated " + std::to_string(printer.serial) : printer.name);
        id.password = printer.password;
        auto emulator = std::make_unique<peers::PrinterEmulator>(id);
        emulator->UseClassicDecoder(MakeLanDecoder(options));
        emulator->WithState([&](peers::PrinterState& s) { LoadPrinter(s, printer, options); });
        if (!emulator->StartLan()) {
            std::fprintf(stderr, "zq-printer-emulator: cannot listen on %s, UDP port %u (in use?)\n",
                         id.address.c_str(), options.port);
            return 1;
        }
        std::printf("LAN printer %d (type %d, hardware %d%s) at %s, discovery port %u\n", printer.serial,
                    printer.type, printer.hardware, printer.password.empty() ? "" : ", with a password",
                    id.address.c_str(), options.port);
        lan.push_back(std::move(emulator));
    }

    std::unique_ptr<peers::UsbSocketServer> server;
    if (options.usb) {
        const PrinterOptions& printer = *options.usb;
        if (!SocketPathFree(options.usbSocket)) {
            std::fprintf(stderr,
                         "zq-printer-emulator: %s is in the way (served, or not an old socket of yours)\n",
                         options.usbSocket.c_str());
            return 1;
        }
        auto bus = std::make_shared<peers::EmulatedUsbBus>();
        peers::UsbIdentity id;
        id.serial = std::to_string(printer.serial);
        auto usb = bus->AddPrinter(id);
        InstallProbe(usb->Decoder(), options);
        usb->WithState([&](peers::PrinterState& s) {
            LoadPrinter(s, printer, options);
            s.firmwareNumber = 331;  // takes the firmware files of the tests (22 out ports)
        });
        server = std::make_unique<peers::UsbSocketServer>(bus, options.usbSocket);
        if (!server->Listening()) {
            std::fprintf(stderr, "zq-printer-emulator: cannot serve the USB bus on %s\n",
                         options.usbSocket.c_str());
            return 1;
        }
        // A closed connection is the cable pulled: replies still queued for it go with it.
        server->OnClosed([usb] {
            usb->Unplug();
            usb->Plug();
        });
        std::printf("USB printer %d (type %d, hardware %d) served on %s\n", printer.serial, printer.type,
                    printer.hardware, options.usbSocket.c_str());
    }

    std::printf("\nStart ZQ Studio with them (in its source folder):\n  ZQSTUDIO_LOOPBACK_PRINTERS=%u",
                options.port);
    if (server) std::printf(" ZQSTUDIO_USB_SOCKET=%s", options.usbSocket.c_str());
    std::printf(" scripts/run\nThe printer sheet then finds %s.\nRunning; Ctrl+C ends it.\n",
                server ? "them under LAN and USB" : "them under LAN");
    // Standard output to a pipe or file is fully buffered, and the program now blocks in sigwait,
    // so without this flush a reader would see nothing until the end.
    std::fflush(stdout);

    const sigset_t stop = StopSignals();
    int signal = 0;
    // A signal that came during the start-up was held back by the mask and is taken here at once,
    // so the shutdown below still runs.
    sigwait(&stop, &signal);

    if (server) server->Stop();
    for (auto& emulator : lan) emulator->Stop();
    std::printf("Stopped (%s).\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the signals that end the run wait for sigwait alone.
    const sigset_t stop = StopSignals();
    // New threads inherit this mask, so none of those started later takes the default action of
    // SIGINT, which would end the process without the shutdown in Run.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const std::optional<Options> options = Parse(argc, argv);
    // Status 2 stands for unusable arguments, 1 (from Run) for a printer or socket that could not
    // be started.
    return options ? Run(*options) : 2;
}
