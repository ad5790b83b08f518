#pragma once
// The thin socket layer under the LAN discovery, the command channel and the older record
// exchange. Nothing here blocks: every send and receive is preceded by a readiness test with
// a zero time-out (poll), and a socket of -1 is never ready. Sends never raise SIGPIPE.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

// TCP socket bound to any address, a port chosen by the system, listening with backlog 256;
// `address` gets the address it was bound with (port 0). -1 on failure.
int LanListenTcp(sockaddr_in* address);
// UDP socket bound to `address`; on success the address is reset to IPv4, port 0, address 0.
int LanBindUdp(sockaddr_in* address);
// UDP socket allowed to broadcast.
int LanOpenBroadcast();
int LanConnectTcp(const sockaddr_in& address);
// -1 when nothing is waiting; else the accepted socket, non-blocking, and its peer.
int LanAccept(int listening, sockaddr_in* peer);

bool LanReadable(int socket);
bool LanWritable(int socket);
bool LanHasError(int socket);

// One send when writable, else -1.
int LanSend(int socket, const void* bytes, size_t length);
// One receive when readable: the count, or -1 when the peer closed or it failed; 0 when not readable.
int LanRecv(int socket, void* buffer, size_t size);
int LanSendTo(int socket, const sockaddr_in& destination, const void* bytes, size_t length);
// One datagram when readable, its length; else -1.
int LanRecvFrom(int socket, sockaddr_in* sender, void* buffer, size_t size);

// Local port in network byte order; -1 on failure.
int LanLocalPort(int socket);
// The first 32 bytes of the node name (a name of 32 bytes or more is not terminated) and its
// length, at most 32; -1 on failure.
int LanHostName(char (&name)[32]);
// Four decimal parts; the first part in the lowest byte (network byte order).
uint32_t LanParseIPv4(const char* dotted);
// The address text of network card `card`; empty for an index outside the card list.
std::string LanCardAddress(int card);

void LanSetLinger(int socket, int seconds);
void LanCloseSocket(int socket);
