// A session manager of the smallest kind (XSMP over ICE), for the test of a
// session's end: it prints the address to put in SESSION_MANAGER, lets one
// client register, and on SIGUSR1 ends the session as a logout does: "save
// yourself" with shutdown, then "die" once the client has saved. It prints
// what it sees, one word a line, and leaves when the client has gone or
// after a minute.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <vector>

namespace {

// Set only by the SIGUSR1 handler and read by the main loop. The handler does nothing but set this
// flag, and the loop sends the XSMP messages outside the signal context.
volatile std::sig_atomic_t g_logoutAsked = 0;
void askLogout(int) { g_logoutAsked = 1; }

// The client that registered last. It stays null until registerClient runs, so the logout step in
// main waits for a registered client.
SmsConn g_client = nullptr;
// Set when the client's connection closes or a read on it fails; ends the main loop.
bool g_clientGone = false;
// Accepted ICE connections in the order they were accepted. Entry j is polled as fds[count + j],
// after the listeners.
std::vector<IceConn> g_connections;

// Used both as SmsInitialize's host check and as each listener's host-based auth, so a client from
// any host is let in.
Bool acceptAnyHost(char *) { return True; }

void say(const char *word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

// Answers with a fresh id from SmsGenerateClientID and ignores the previous id a client offers, so
// a resuming client also gets a new one.
Status registerClient(SmsConn conn, SmPointer, char *)
{
    g_client = conn;
    say("registered");
    return SmsRegisterClientReply(conn, SmsGenerateClientID(conn));
}

// An interaction request is granted at once. Interaction never happens in practice, because the
// logout asks for SmInteractStyleNone.
void interactRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void interactDone(SmsConn, SmPointer, Bool) {}
// A save the client asks for itself is ignored; only the logout sent from main starts a save.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void phase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

// The session ends the same way whether or not the save succeeded, with "die" sent either way. The
// printed word tells the test which outcome it was.
void saveYourselfDone(SmsConn conn, SmPointer, Bool success)
{
    say(success ? "saved" : "not-saved");
    SmsDie(conn);
}

void closeConnection(SmsConn conn, SmPointer, int, char **)
{
    // The ICE connection is fetched before SmsCleanUp frees SMlib's state for conn. With shutdown
    // negotiation off, the close does not wait on the other side.
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    g_clientGone = true;
    say("closed");
}

// SMlib hands over each property and the array that holds them. All are freed, and nothing is
// kept.
void setProperties(SmsConn, SmPointer, int count, SmProp **props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int, char **) {}
// Answers with an empty property list, so a client that asks is not left waiting.
void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

// Called for each new client connection. The mask names every callback filled in below, and
// returning 1 accepts the client.
Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

} // namespace

int main()
{
    char error[256];
    // Registers the SM protocol with ICE. On failure, error holds SMlib's message, at most sizeof
    // error bytes.
    if (!SmsInitialize("quiz-test", "1", newClient, nullptr, acceptAnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = nullptr;
    // Opens a listener on each transport ICE offers; count receives how many there are.
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], acceptAnyHost);
    // The network ids of all listeners in the form SESSION_MANAGER takes. They are printed as the
    // first line, which the test reads.
    char *ids = IceComposeNetworkIdList(count, listeners);
    say(ids);
    // Installed only after the address has been printed. A test that signals after reading that
    // line therefore finds the handler in place.
    std::signal(SIGUSR1, askLogout);

    bool logoutSent = false;
    // 600 rounds, each polling at most 100 ms, bound the run to about a minute.
    for (int round = 0; round < 600 && !g_clientGone; ++round) {
        // The logout is sent once, and only to a registered client. A SIGUSR1 that comes earlier
        // stays in the flag and is acted on once registerClient has set g_client.
        if (g_logoutAsked && g_client && !logoutSent) {
            SmsSaveYourself(g_client, SmSaveBoth, True, SmInteractStyleNone, False);
            logoutSent = true;
            say("logout");
        }
        // Rebuilt every round because g_connections grows. The listeners come first, then the
        // accepted connections.
        std::vector<pollfd> fds;
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn conn : g_connections)
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        // A timeout, or a poll cut short by the signal, goes straight to the next round, whose
        // first step checks the flag.
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        // Only the connections polled: one accepted below waits for the next round.
        const std::size_t polled = fds.size() - std::size_t(count);
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[i], &status);
            if (!conn)
                continue;
            // The ICE connection setup is run to its end here. A connection that is refused or
            // fails is dropped and never polled.
            while (IceConnectionStatus(conn) == IceConnectPending)
                IceProcessMessages(conn, nullptr, nullptr);
            if (IceConnectionStatus(conn) == IceConnectAccepted)
                g_connections.push_back(conn);
        }
        // j indexes both g_connections and the fds entries after the count listeners.
        for (std::size_t j = 0; j < polled; ++j) {
            if (fds[std::size_t(count) + j].revents & (POLLIN | POLLHUP)) {
                // An I/O error means the client has gone. closeConnection can also set the flag
                // while messages are processed, and either way the loop stops reading.
                if (IceProcessMessages(g_connections[j], nullptr, nullptr) == IceProcessMessagesIOError)
                    g_clientGone = true;
                if (g_clientGone)
                    break;
            }
        }
    }
    return 0;
}
