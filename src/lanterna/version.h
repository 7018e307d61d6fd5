// The version of the lanterna command: the project's version, plus
// `git describe` when it was built from a git checkout.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_VERSION_H
#define LANTERNA_LANTERNA_VERSION_H

const char* LanternaVersion();

#endif
