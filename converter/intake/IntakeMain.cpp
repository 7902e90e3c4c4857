/*
 * Turns the arguments into one of four ends: the help text, a usage error, the status, or a
 * running intake. The first three return from the switch. A watch request goes on to block the
 * stop signals, open a descriptor for them and pass it, with the log and the notifier, to
 * RunIntake, whose result is the exit status.
 */
#include "IntakeMain.h"

#include "Intake.h"
#include "IntakeOptions.h"
#include "JobBasics.h"
#include "ServiceManager.h"
#include "UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <sys/signalfd.h>

namespace orvalo {

int IntakeMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const ParsedIntake parsed = ParseIntakeArguments(arguments);
    switch (parsed.request) {
    case IntakeRequest::Help:
        out << IntakeUsage();
        return ExitSuccess;
    case IntakeRequest::Error:
        err << "orvalo: " << parsed.error << "\nTry 'orvalo --watch --help'.\n";
        return ExitUsage;
    case IntakeRequest::Status:
        return ShowIntakeStatus(parsed.options.state, out, err);
    case IntakeRequest::Watch:
        break;
    }
    // The stop signals are read from a descriptor by the main loop, and blocked before any
    // thread starts so that none of them takes one.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, signal);
    // A blocked signal stays pending until signalfd hands it over as data; left unblocked, SIGTERM
    // would end the process by its default action.
    if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0) {
        err << "orvalo: cannot block the stop signals\n";
        return ExitFailure;
    }
    const platform::UniqueFd stopFd(::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!stopFd.IsOpen()) {
        err << "orvalo: signalfd: " << std::strerror(errno) << '\n';
        return ExitFailure;
    }
    IntakeLog log(err, platform::StandardErrorIsJournal());
    const platform::ServiceNotifier notifier;
    return RunIntake(parsed.options, log, notifier, stopFd.Get());
}

} // namespace orvalo
