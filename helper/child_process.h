#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Writes all of `bytes` to `fd`; false when it could not.
bool writeAllTo(int fd, const QByteArray& bytes);

// Runs `program` (an absolute path, already checked) with `arguments` as its argument vector, no
// shell, an environment of PATH alone and no descriptor but 0–2; `input` on its standard input,
// its output and errors to `outputFd` (-1: discarded). Returns its exit status, 128 + the signal
// that ended it, or -1 when it could not be run.
int runChild(const QByteArray& program, const QByteArrayList& arguments, const QByteArray& input, int outputFd);
