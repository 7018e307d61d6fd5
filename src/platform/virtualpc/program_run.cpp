// Running a program on the host: the end of a program unwinds its stack
// with C++ exceptions, from DosExit or a halt back to runProgram.  The
// browser build has its own LeaveProgram and no runProgram.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_pc.h"

namespace vpc {

void LeaveProgram(const ProgramEnd& end)
{
    if (end.halted) throw MachineHalt(end.reason);
    throw ProgramExit{end.exitCode};
}

int VirtualPc::runProgram(void (*entry)())
{
    MachineScope scope(*this);
    try {
        entry();
        // A program that returns ends like one that exits with code 0.
        exitCode_ = 0;
        emit(Event{EventKind::Exit});
    } catch (const ProgramExit& exit) {
        exitCode_ = exit.code;
    }
    return *exitCode_;
}

}  // namespace vpc
