// The processor time of a process tree, from /proc, for the browser
// benchmarks (bench-web.js, bench-web-engines.js): every process below a
// root, with its own time, its kind (chromium's --type=..., "browser"
// without one), its command name and the time of each of its threads.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const fs = require('node:fs');

const clockTicks = 100;  // USER_HZ, as /proc/PID/stat counts

// utime + stime (s) of a stat line.
function statSeconds(stat) {
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / clockTicks;
}

// [{pid, kind, command, seconds, threads: [{id, name, seconds}]}] of root
// and every process below it (root itself only with withRoot).
function processesBelow(root, withRoot) {
  const parents = new Map();
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      stats.set(Number(entry), stat);
    } catch (error) {
      // gone meanwhile
    }
  }
  const below = (pid) => {
    for (let p = withRoot ? pid : parents.get(pid); p > 1 && parents.has(p); p = parents.get(p)) {
      if (p === root) return true;
    }
    return false;
  };
  const processes = [];
  for (const [pid, stat] of stats) {
    if (!below(pid)) continue;
    try {
      const type = /--type=([a-z-]+)/.exec(fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8'));
      const command = fs.readFileSync('/proc/' + pid + '/comm', 'utf8').trim();
      const threads = [];
      for (const task of fs.readdirSync('/proc/' + pid + '/task')) {
        try {
          const taskStat = fs.readFileSync('/proc/' + pid + '/task/' + task + '/stat', 'utf8');
          threads.push({ id: pid + '/' + task, name: taskStat.slice(taskStat.indexOf('(') + 1, taskStat.lastIndexOf(')')),
                         seconds: statSeconds(taskStat) });
        } catch (error) {
          // the thread ended meanwhile
        }
      }
      processes.push({ pid, kind: type ? type[1] : 'browser', command, seconds: statSeconds(stat), threads });
    } catch (error) {
      // gone meanwhile
    }
  }
  return processes;
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

module.exports = { processesBelow, median };
