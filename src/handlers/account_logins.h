#pragma once
// The program's own logins into the cloud account: the automatic one when the main page has
// loaded and the one a "zqstudio://" link asks for. They run one at a time, in the order
// they were started, on one worker lane: neither's check can be answered while the other
// applies its account, so the program ends in the account the service confirmed last in
// that order. The lane never blocks the main thread; the shutdown stops and joins it.

#include <string>

// Queues the automatic login (AutoLoginThread) after every login queued before.
void StartAutomaticLogin();
// Queues the login of the stored deep link (CPrintConfig::LoginAndGoToModelPage).
void StartDeepLinkLogin();
// A link the system hands to the running program: stored, and acted on at once when the main
// page has loaded; before that, the page's load-finished request acts on it.
void AcceptDeepLink(const std::wstring& url);
// Waits until every queued login has ended; the main thread serves its queue meanwhile.
void JoinAccountLogins();
// The shutdown, after the exit signal: logins that have not begun are dropped, the running
// one's transfer ends on that signal, and the lane is joined.
void StopAccountLogins();
