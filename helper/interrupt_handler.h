#pragma once

class QObject;

// Makes an interrupt (Ctrl+C, SIGINT) end every wait of the run: output is
// suppressed and the run unwinds, releasing its link, without another line.
// Where the system has it, a write to a reader that went away fails as an
// error instead of killing the helper before it releases the link. Call once,
// with the application object, before the first line is written.
void install_interrupt_handler(QObject *parent);
