// SIGTERM, SIGINT and SIGHUP close the window in order, as a session that
// ends or a Ctrl-C in the terminal that started it would expect: a running
// operation is ended first (as a Yes to the close question does), the link
// is drained and closed, and the program exits with status 0. Nothing is
// asked: the signal is the answer.
#pragma once

class TFMain;

// Installs the handlers; signals that arrive before are left to their
// default action. Call once, with the window the program shows.
void CloseOnTerminationSignals(TFMain& window);
