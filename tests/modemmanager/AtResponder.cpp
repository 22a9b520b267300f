// A 3GPP modem on a unix-domain socket for the ModemManager tests: it answers
// the 27.007 commands the daemon's generic plugin sends while it probes,
// unlocks, enables and powers a modem, with a SIM whose PIN, PUK, network
// lock, IMSI and GIDs, and the model name, are given on the command line; it
// may refuse to tell the attempts left, as many modems do. The tests start
// one per modem and end it (or close it) to make the modem vanish.
//
// It listens on the path as a filesystem socket and under the same name in
// the abstract namespace, so the daemon finds it either way.
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Keeps the whole state of the pretended modem and its card, in the one instance `sim`. main()
// fills it from the options before it listens, then feeds the lines each client sends through
// respond() to answer(), which reads and changes it. All connections share it, so a PIN accepted
// on one socket counts on the others, and nothing but a new process brings the starting values
// back.
struct Sim
{
    std::string pin = "1234";
    std::string puk = "12345678";
    bool pinEnabled = true;
    bool pinVerified = false;
    // Zero means that the PIN is blocked and the PUK is due. An accepted PIN or PUK sets it back
    // to 3, whatever --pin-attempts said.
    int pinAttempts = 3;
    // Zero means a dead SIM. No command raises it again from there, because the PUK branch refuses
    // before it compares the code.
    int pukAttempts = 10;
    std::string netCode; // empty: not locked to a network
    bool netLocked = false;
    // Counts down on wrong network codes and is never restored, not even when the lock is lifted.
    int netAttempts = 5;
    std::string imsi = "001010123456789";
    std::string iccid = "89014103211118510720";
    std::string gid1;
    std::string gid2;
    // Only the value 1 counts as a working radio: AT+CREG? and AT+COPS? answer from it, and any
    // other value drops the packet attachment.
    int cfun = 1;
    bool attached = false;
    // The form in which cmeError() writes a failure, as set by AT+CMEE=.
    int cmee = 1;
    bool countsAttempts = true; // false: AT+CSIM refused, as many modems do
    std::string model = "Responder 3G";
};

Sim sim;
bool verbose = false;

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Writes one failure in the form AT+CMEE chose. Code 16 becomes "ERROR" at level 0, "+CME ERROR:
// incorrect password" at level 2 and "+CME ERROR: 16" at any other level.
std::string cmeError(int code)
{
    static const std::map<int, const char*> texts = {
        {3, "operation not allowed"},
        {4, "operation not supported"},
        {10, "SIM not inserted"},
        {11, "SIM PIN required"},
        {12, "SIM PUK required"},
        {13, "SIM failure"},
        {16, "incorrect password"},
        {44, "network personalization PIN required"},
        {100, "unknown"},
    };
    if (sim.cmee == 2) {
        auto it = texts.find(code);
        return "+CME ERROR: " + std::string(it != texts.end() ? it->second : "unknown");
    }
    if (sim.cmee == 0)
        return "ERROR";
    return "+CME ERROR: " + std::to_string(code);
}

// The quoted and bare arguments after '=', quotes removed.
std::vector<std::string> arguments(const std::string& command)
{
    // AT+CLCK="SC",1,"1234" gives SC, 1 and 1234. Without '=' the list is empty, while '=' with
    // nothing after it gives one empty argument, so callers must tell the two apart by size.
    std::vector<std::string> args;
    const size_t eq = command.find('=');
    if (eq == std::string::npos)
        return args;
    std::string current;
    bool quoted = false;
    for (size_t i = eq + 1; i < command.size(); ++i) {
        const char c = command[i];
        // Quotes only switch the state and are not copied. A comma between them stays part of the
        // argument.
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            args.push_back(current);
            current.clear();
        } else
            current += c;
    }
    // The last argument has no comma behind it, so it is added here.
    args.push_back(current);
    return args;
}

bool pinBlocked()
{
    return sim.pinAttempts <= 0;
}
bool simDead()
{
    return sim.pukAttempts <= 0;
}
// Looks at neither attempt count. Callers that need the exact reason ask simDead() and
// pinBlocked() first.
bool pinPending()
{
    return sim.pinEnabled && !sim.pinVerified;
}

// The code the SIM waits for, as +CPIN? names it.
std::string cpinState()
{
    // The order decides which code is named. With no PIN attempts left the PIN is still pending
    // too, yet "SIM PUK" must win, and the network lock shows only once the SIM itself is
    // satisfied.
    if (simDead())
        return "";
    if (pinBlocked())
        return "SIM PUK";
    if (pinPending())
        return "SIM PIN";
    if (sim.netLocked)
        return sim.netAttempts > 0 ? "PH-NET PIN" : "PH-NET PUK";
    return "READY";
}

// A command that needs an unlocked SIM, or the error it gets.
bool simReady(std::string* error)
{
    // Tests in the same order as cpinState(), but leaves the network lock out: a network-locked
    // modem still lets its SIM files and IMSI be read.
    if (simDead()) {
        *error = cmeError(13);
        return false;
    }
    if (pinBlocked()) {
        *error = cmeError(12);
        return false;
    }
    if (pinPending()) {
        *error = cmeError(11);
        return false;
    }
    return true;
}

void wrongPin()
{
    if (sim.pinAttempts > 0)
        --sim.pinAttempts;
}

// The one place where a PIN is compared. PIN entry, the protection switch and the PIN change all
// come through here, so a wrong PIN costs an attempt in each of them and a right one restores the
// count.
bool presentPin(const std::string& pin, std::string* error)
{
    if (simDead()) {
        *error = cmeError(13);
        return false;
    }
    if (pinBlocked()) {
        *error = cmeError(12);
        return false;
    }
    if (pin != sim.pin) {
        // Counted before the error is chosen: from 3 attempts a wrong PIN leaves 2 and gives 16,
        // from 1 it leaves 0 and gives 12, so the caller learns at once that the PUK is due.
        wrongPin();
        *error = cmeError(pinBlocked() ? 12 : 16);
        return false;
    }
    sim.pinAttempts = 3;
    // Also marks a SIM whose protection is off, so switching the protection on later does not make
    // the PIN pending.
    sim.pinVerified = true;
    return true;
}

std::string hexWord(int sw)
{
    char text[8];
    snprintf(text, sizeof text, "%04X", sw);
    return text;
}

// Answers without the final OK; returns false with *error set on failure.
bool answer(const std::string& raw, std::string* out, std::string* error)
{
    // Upper case serves the matching only. The arguments come from the raw text, so a value keeps
    // the case it was sent in.
    const std::string command = upper(raw);
    const std::vector<std::string> args = arguments(raw);
    // Matches a prefix, so the first branch that fits wins and the order of branches counts:
    // AT+CLCK=? is tested ahead of AT+CLCK=, which would take it too.
    auto is = [&](const char* prefix) { return command.compare(0, strlen(prefix), prefix) == 0; };

    // Accepted without effect. No echo is ever sent, whatever ATE asks. Plain AT is compared
    // whole, since as a prefix it would match every command.
    if (command == "AT" || is("ATE") || is("ATV") || is("ATZ") || is("AT&F") || is("ATQ") || is("ATX") ||
        is("AT&C") || is("AT&D") || is("ATS"))
        return true;
    if (is("AT+CMEE=")) {
        sim.cmee = atoi(args.empty() ? "1" : args[0].c_str());
        return true;
    }
    if (is("AT+GCAP")) {
        *out = "+GCAP: +CGSM";
        return true;
    }
    if (is("AT+CGMI") || is("AT+GMI")) {
        *out = "Test Modems";
        return true;
    }
    if (is("AT+CGMM") || is("AT+GMM")) {
        *out = sim.model;
        return true;
    }
    if (is("AT+CGMR") || is("AT+GMR")) {
        *out = "1.0";
        return true;
    }
    if (is("AT+CGSN") || is("AT+GSN")) {
        *out = "356938035643809";
        return true;
    }
    if (command == "AT+CPIN?") {
        // cpinState() has no name for a dead SIM and returns an empty string, so this case must
        // end in an error first.
        if (simDead()) {
            *error = cmeError(13);
            return false;
        }
        *out = "+CPIN: " + cpinState();
        return true;
    }
    if (is("AT+CPIN=")) {
        // Two arguments are the PUK and a new PIN. One argument is whatever code the modem waits
        // for at that moment.
        if (args.size() >= 2) {
            // A PUK is taken only while the PIN is blocked. Sent at another time it is refused
            // with 3 and costs nothing.
            if (simDead() || !pinBlocked()) {
                *error = cmeError(simDead() ? 13 : 3);
                return false;
            }
            if (args[0] != sim.puk) {
                // From 10 attempts, nine wrong PUKs leave 1 and answer 16. The tenth leaves 0 and
                // answers 13, because simDead() is asked after the count.
                if (--sim.pukAttempts <= 0)
                    sim.pukAttempts = 0;
                *error = cmeError(simDead() ? 13 : 16);
                return false;
            }
            sim.pin = args[1];
            sim.pinAttempts = 3;
            sim.pukAttempts = 10;
            // The new PIN counts as given, so it is not asked for again in this run.
            sim.pinVerified = true;
            sim.pinEnabled = true;
            return true;
        }
        const std::string code = args.empty() ? std::string() : args[0];
        // The SIM's own code comes before the network's. While the PIN is blocked, presentPin()
        // answers 12 and leaves the count alone.
        if (pinBlocked() || pinPending())
            return presentPin(code, error);
        if (sim.netLocked) {
            // With no attempts left even the right code is refused.
            if (sim.netAttempts <= 0 || code != sim.netCode) {
                if (sim.netAttempts > 0)
                    --sim.netAttempts;
                *error = cmeError(16);
                return false;
            }
            sim.netLocked = false;
            return true;
        }
        *error = cmeError(3);
        return false;
    }
    if (command == "AT+CLCK=?") {
        *out = "+CLCK: (\"SC\",\"PN\")";
        return true;
    }
    if (is("AT+CLCK=")) {
        const std::string facility = args.empty() ? std::string() : upper(args[0]);
        // A missing mode becomes -1, which fits no branch and ends in error 4 below.
        const int mode = args.size() > 1 ? atoi(args[1].c_str()) : -1;
        if (facility == "SC") {
            if (mode == 2) {
                if (simDead()) {
                    *error = cmeError(13);
                    return false;
                }
                *out = std::string("+CLCK: ") + (sim.pinEnabled ? "1" : "0");
                return true;
            }
            if (mode == 0 || mode == 1) {
                // The PIN is checked before the switch changes, also when the protection already
                // has the wanted state.
                if (!presentPin(args.size() > 2 ? args[2] : std::string(), error))
                    return false;
                sim.pinEnabled = mode == 1;
                return true;
            }
        } else if (facility == "PN") {
            if (mode == 2) {
                *out = std::string("+CLCK: ") + (sim.netLocked ? "1" : "0");
                return true;
            }
            if (mode == 0) {
                // The network personalisation is switched off with its code.
                if (!sim.netLocked)
                    return true;
                // Uses the same count as a network code sent with AT+CPIN=, so wrong codes add up
                // over both ways.
                if (sim.netAttempts <= 0 || (args.size() > 2 ? args[2] : std::string()) != sim.netCode) {
                    if (sim.netAttempts > 0)
                        --sim.netAttempts;
                    *error = cmeError(16);
                    return false;
                }
                sim.netLocked = false;
                return true;
            }
        }
        *error = cmeError(4);
        return false;
    }
    if (is("AT+CPWD=")) {
        if (args.size() < 3 || upper(args[0]) != "SC") {
            *error = cmeError(4);
            return false;
        }
        // The old PIN is presented like any other: wrong, it costs an attempt and the PIN stays as
        // it was.
        if (!presentPin(args[1], error))
            return false;
        sim.pin = args[2];
        return true;
    }
    if (is("AT+CSIM=")) {
        if (!sim.countsAttempts) {
            *error = cmeError(4);
            return false;
        }
        // VERIFY (20) and UNBLOCK (2C) without data ask for the attempts left.
        const std::string apdu = args.size() > 1 ? upper(args[1]) : std::string();
        if (apdu.compare(0, 4, "0020") == 0 || apdu.compare(0, 4, "002C") == 0) {
            // The count goes into the last hex digit of the status word: 3 attempts give 63C3, 10
            // give 63CA. The mask keeps it to that one digit.
            const int left = apdu[2] == '2' && apdu[3] == '0' ? sim.pinAttempts : sim.pukAttempts;
            *out = "+CSIM: 4,\"" + hexWord(0x63C0 | (left & 0xF)) + "\"";
            return true;
        }
        *error = cmeError(4);
        return false;
    }
    if (is("AT+CRSM=")) {
        if (!simReady(error))
            return false;
        const int file = args.size() > 1 ? atoi(args[1].c_str()) : 0;
        const int cmd = args.empty() ? 0 : atoi(args[0].c_str());
        std::string data;
        if (cmd == 176 && file == 28478)
            data = sim.gid1;
        else if (cmd == 176 && file == 28479)
            data = sim.gid2;
        else if (cmd == 176 && file == 12258) {
            // ICCID: swapped BCD digits.
            for (size_t i = 0; i + 1 < sim.iccid.size(); i += 2) {
                // Each pair of digits is turned round, so 8901 goes out as 9810. The default
                // number has 20 digits, ten full pairs.
                data += sim.iccid[i + 1];
                data += sim.iccid[i];
            }
        } else if (cmd == 176 && file == 28589)
            data = "00000002";
        // A file not served here, or a GID that was not given, ends here. The refusal is in the
        // answer's own status, and the command still finishes with OK.
        if (data.empty()) {
            *out = "+CRSM: 106,130";
            return true;
        }
        *out = "+CRSM: 144,0,\"" + data + "\"";
        return true;
    }
    if (is("AT+CIMI")) {
        if (!simReady(error))
            return false;
        *out = sim.imsi;
        return true;
    }
    if (is("AT+CCID") || is("AT^ICCID") || is("AT+ICCID")) {
        *error = cmeError(4);
        return false;
    }
    if (command == "AT+CFUN?") {
        *out = "+CFUN: " + std::to_string(sim.cfun);
        return true;
    }
    if (command == "AT+CFUN=?") {
        *out = "+CFUN: (0,1,4),(0)";
        return true;
    }
    if (is("AT+CFUN=")) {
        sim.cfun = atoi(args.empty() ? "1" : args[0].c_str());
        // Leaving full function ends the packet attachment; returning to 1 does not bring it back.
        if (sim.cfun != 1)
            sim.attached = false;
        return true;
    }
    if (command == "AT+CREG?" || command == "AT+CGREG?" || command == "AT+CEREG?") {
        // Cuts off "AT" and the question mark: AT+CREG? has 8 characters, so 5 are taken from the
        // third on, giving "+CREG". The state after it is 1 only with the radio on and no PIN or
        // PUK due.
        const std::string name = command.substr(2, command.size() - 3);
        *out = name + ": 0," + (sim.cfun == 1 && !pinPending() && !pinBlocked() ? "1" : "0");
        return true;
    }
    if (is("AT+CREG=") || is("AT+CGREG=") || is("AT+CEREG="))
        return true;
    if (command == "AT+CREG=?" || command == "AT+CGREG=?") {
        *out = command.substr(2, command.size() - 5) + ": (0-2)";
        return true;
    }
    if (command == "AT+COPS?") {
        *out = sim.cfun == 1 ? "+COPS: 0,2,\"00101\",2" : "+COPS: 2";
        return true;
    }
    if (is("AT+COPS"))
        return true;
    if (is("AT+CSQ")) {
        *out = "+CSQ: 20,99";
        return true;
    }
    if (command == "AT+CGATT?") {
        *out = std::string("+CGATT: ") + (sim.attached ? "1" : "0");
        return true;
    }
    if (is("AT+CGATT=")) {
        sim.attached = atoi(args.empty() ? "0" : args[0].c_str()) != 0;
        return true;
    }
    if (command == "AT+CGDCONT=?") {
        *out = "+CGDCONT: (1-10),\"IP\",,,(0-2),(0-4)";
        return true;
    }
    if (is("AT+CGDCONT") || is("AT+CNUM") || is("AT+CGACT?"))
        return true;
    *error = "ERROR";
    // An unknown command gets the bare word, whatever form AT+CMEE chose.
    return false;
}

// Frames what answer() gave: the data line first if there is one, then OK or the error. AT+CPIN?
// on a locked SIM yields a line with "+CPIN: SIM PIN" and a line with "OK".
std::string respond(const std::string& command)
{
    std::string out;
    std::string error;
    const bool ok = answer(command, &out, &error);
    std::string reply;
    if (!out.empty())
        reply += "\r\n" + out + "\r\n";
    reply += ok ? "\r\nOK\r\n" : "\r\n" + error + "\r\n";
    if (verbose) {
        // Only the command's name: the codes it may carry stay out of logs.
        const std::string name = command.substr(0, command.find_first_of("=?"));
        fprintf(stderr, "at-responder: %s -> %s\n", name.c_str(), ok ? "OK" : error.c_str());
    }
    return reply;
}

// Returns a listening descriptor that the caller must close, or -1 with nothing left open.
int listenOn(const std::string& path, bool abstract)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the leading zero byte of the abstract form and for a terminating one, so
    // both forms take the same longest path.
    if (path.size() + 2 > sizeof address.sun_path) {
        close(fd);
        return -1;
    }
    socklen_t length;
    if (abstract) {
        address.sun_path[0] = '\0';
        memcpy(address.sun_path + 1, path.data(), path.size());
        // An abstract name is as long as the length says. The zeros behind it would become part of
        // the name, so only the leading zero and the path are counted.
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    } else {
        // A socket file left by an earlier run would make bind() fail.
        unlink(path.c_str());
        memcpy(address.sun_path, path.data(), path.size());
        length = socklen_t(sizeof address);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

volatile sig_atomic_t stopRequested = 0;
// Set by SIGUSR1 and never cleared: a muted responder stays mute until it ends.
volatile sig_atomic_t muted = 0;

void onSignal(int)
{
    stopRequested = 1;
}
void onMute(int)
{
    muted = 1;
}

void usage()
{
    fprintf(stderr,
            "usage: at-responder --socket PATH [--pin N] [--puk N] [--pin-disabled] [--pin-attempts N]\n"
            "       [--puk-attempts N] [--network-lock CODE] [--network-lock-attempts N] [--imsi N]\n"
            "       [--gid1 HEX] [--gid2 HEX] [--no-attempt-counts] [--model TEXT] [--verbose]\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves the loop's index on, so that the option's value is not read as the next option.
        // With no value left, the program ends with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                exit(2);
            }
            return argv[++i];
        };
        if (option == "--socket")
            path = value();
        else if (option == "--pin")
            sim.pin = value();
        else if (option == "--puk")
            sim.puk = value();
        else if (option == "--pin-disabled")
            sim.pinEnabled = false;
        else if (option == "--pin-attempts")
            sim.pinAttempts = atoi(value().c_str());
        else if (option == "--puk-attempts")
            sim.pukAttempts = atoi(value().c_str());
        else if (option == "--network-lock") {
            sim.netCode = value();
            sim.netLocked = true;
        } else if (option == "--network-lock-attempts")
            sim.netAttempts = atoi(value().c_str());
        else if (option == "--imsi")
            sim.imsi = value();
        else if (option == "--gid1")
            sim.gid1 = value();
        else if (option == "--gid2")
            sim.gid2 = value();
        else if (option == "--no-attempt-counts")
            sim.countsAttempts = false;
        else if (option == "--model")
            sim.model = value();
        else if (option == "--verbose")
            verbose = true;
        else {
            usage();
            return 2;
        }
    }
    if (path.empty()) {
        usage();
        return 2;
    }
    // Without this, a reply to a client that has just closed would end the process instead of
    // failing in write().
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // SIGUSR1: a modem that hangs: the connections stay open, nothing answers.
    struct sigaction mute
    {
    };
    mute.sa_handler = onMute;
    sigaction(SIGUSR1, &mute, nullptr);

    std::vector<int> listeners;
    // Either socket is enough to go on, so a failure of one is passed over and only an empty list
    // ends the program.
    for (bool abstract : {false, true}) {
        const int fd = listenOn(path, abstract);
        if (fd >= 0)
            listeners.push_back(fd);
    }
    if (listeners.empty()) {
        fprintf(stderr, "at-responder: cannot listen on %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    // Ready: the harness waits for this line before it names the port.
    printf("ready\n");
    // Into a pipe the line would otherwise stay in the buffer, and the waiting harness would not
    // see it.
    fflush(stdout);

    // The bytes each client has sent that do not yet form a whole line, by descriptor.
    std::map<int, std::string> clients;
    while (!stopRequested) {
        std::vector<pollfd> fds;
        for (int fd : listeners)
            fds.push_back({fd, POLLIN, 0});
        for (const auto& client : clients)
            fds.push_back({client.first, POLLIN, 0});
        // The time limit makes the loop look at stopRequested twice a second, even if the signal
        // came just before poll() was entered.
        if (poll(fds.data(), fds.size(), 500) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Walks the copy made for poll(), so clients can be added and removed meanwhile.
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            const bool listener = p.fd == listeners.front() || p.fd == listeners.back();
            if (listener) {
                const int client = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    clients[client];
                continue;
            }
            char buffer[512];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            // Zero means that the client closed, less than zero that the read failed. Either way
            // the descriptor and its pending text go together.
            if (n <= 0) {
                close(p.fd);
                clients.erase(p.fd);
                continue;
            }
            std::string& pending = clients[p.fd];
            pending.append(buffer, size_t(n));
            size_t end;
            // A command may come in pieces: "AT+C" waits here until "PIN?" and a line end follow.
            // After CR and LF the second one leaves an empty command, which is skipped.
            while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
                std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                while (!command.empty() && command.front() == ' ')
                    command.erase(0, 1);
                if (command.empty())
                    continue;
                // Dropped before respond(), so a muted modem neither answers nor changes its
                // state.
                if (muted)
                    continue;
                const std::string reply = respond(command);
                if (write(p.fd, reply.data(), reply.size()) < 0)
                    break;
            }
        }
    }
    for (const auto& client : clients)
        close(client.first);
    for (int fd : listeners)
        close(fd);
    // The socket file outlives its descriptor and must be removed; the abstract name goes with the
    // descriptor.
    unlink(path.c_str());
    return 0;
}
