// The studio's outputs (docs/studio.md, Out): window.LanternaStudioOutputs,
// what the page makes of a show for a person to keep or to watch.
//
//   zip(entries[, {date}])        a stored zip (no compression, CRC-32, UTF-8
//                                 names) of show.toml and the pictures, which
//                                 `lanterna build` takes as it is unpacked
//   entryNames(names[, taken])    file names made safe and distinct for it
//   showPage(bytes, options)      the page that plays the show, as
//                                 `lanterna export --html` writes it
//   preview(container, html)      that page playing in a frame; {stop()}
//   download(name, data, type)    a file saved through an <a download>
//   crc32(bytes)                  the CRC-32 of zip and gzip
//
// The player page's template (the one the lanterna command carries, with its
// %%LANTERNA_...%% placeholders) is put into this script when the studio
// page is made (make-studio-page.cmake), as a string literal.
// SPDX-License-Identifier: GPL-3.0-or-later
(function () {
  'use strict';

  // ---- CRC-32 (ISO-HDLC, as zip and gzip use it) ---------------------------
  var crcTable = (function () {
    var table = new Uint32Array(256);
    for (var n = 0; n < 256; ++n) {
      var c = n;
      for (var k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    var crc = 0xffffffff;
    for (var i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // ---- zip -----------------------------------------------------------------
  // The MS-DOS date and time a zip keeps, in local time as zip programs read
  // them: two-second steps, years 1980 to 2107 (a time outside is held at
  // the nearest end).  Without a time, 1980-01-01 00:00, so that the same
  // files always make the same zip.
  var earliest = { date: (1 << 5) | 1, time: 0 };
  function dosDateTime(date) {
    if (!(date instanceof Date) || isNaN(date.getTime())) return earliest;
    var year = date.getFullYear();
    if (year < 1980) return earliest;
    if (year > 2107) return { date: (127 << 9) | (12 << 5) | 31, time: (23 << 11) | (59 << 5) | 29 };
    return {
      date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    };
  }

  function utf8(text) { return new TextEncoder().encode(text); }

  // A name a zip may hold: a relative path of '/'-separated parts, none of
  // them empty, '.' or '..', without '\' or control characters and not
  // beginning with a drive (C:), so that no unpacking program puts a file
  // outside the folder it unpacks into; and text, so that its UTF-8 is the
  // name (a lone surrogate would be written as U+FFFD).
  function whyNotAnEntryName(name) {
    if (typeof name !== 'string' || name === '') return 'it is empty';
    if (/[\u0000-\u001f\u007f\\]/.test(name)) return 'it holds a backslash or a control character';
    if (/\p{Cs}/u.test(name)) return 'it holds half of a UTF-16 pair alone';
    if (name.charAt(0) === '/') return 'it begins with /';
    if (/^[a-z]:/i.test(name)) return 'it begins with a drive';
    var parts = name.split('/');
    for (var i = 0; i < parts.length; ++i) {
      if (parts[i] === '' || parts[i] === '.' || parts[i] === '..') return 'it has an empty, . or .. part';
    }
    return null;
  }

  // entries: [{name, bytes: Uint8Array (or a string, as UTF-8), date?: Date}].
  // The zip is stored: each file's bytes as they are, with their CRC-32, and
  // each name in UTF-8 with general-purpose flag bit 11 set (the name is
  // UTF-8), which unzip programs honour (Python's zipfile and Info-ZIP's
  // unzip among them).
  // No zip64: up to 65535 files, each and the whole under 4 GiB.
  function zip(entries, options) {
    var fallbackDate = options && options.date;
    var seen = Object.create(null);
    var files = entries.map(function (entry) {
      var why = whyNotAnEntryName(entry.name);
      if (why) throw new Error('"' + entry.name + '" cannot be a name in a zip: ' + why);
      if (seen[entry.name]) throw new Error('"' + entry.name + '" is twice in the zip');
      seen[entry.name] = true;
      var bytes = typeof entry.bytes === 'string' ? utf8(entry.bytes) : entry.bytes;
      if (!(bytes instanceof Uint8Array)) throw new Error('"' + entry.name + '": its bytes are no Uint8Array');
      var name = utf8(entry.name);
      if (name.length > 0xffff) throw new Error('"' + entry.name + '" is too long a name for a zip');
      return { name: name, bytes: bytes, crc: crc32(bytes), when: dosDateTime(entry.date || fallbackDate) };
    });
    if (files.length > 0xffff) throw new Error('a zip without zip64 holds at most 65535 files');
    var total = 22;  // the end of the central directory
    files.forEach(function (file) { total += 30 + 46 + 2 * file.name.length + file.bytes.length; });
    if (total > 0xffffffff) throw new Error('a zip without zip64 holds less than 4 GiB');

    var out = new Uint8Array(total);
    var view = new DataView(out.buffer);
    var at = 0;
    function u16(value) { view.setUint16(at, value, true); at += 2; }
    function u32(value) { view.setUint32(at, value >>> 0, true); at += 4; }
    function put(bytes) { out.set(bytes, at); at += bytes.length; }
    // Version 2.0 needed (and made by MS-DOS 2.0: no Unix modes, so files
    // unpack with the unpacker's own), UTF-8 names, stored.
    function common(file) {
      u16(20);
      u16(0x0800);
      u16(0);
      u16(file.when.time);
      u16(file.when.date);
      u32(file.crc);
      u32(file.bytes.length);
      u32(file.bytes.length);
      u16(file.name.length);
      u16(0);  // no extra field
    }
    files.forEach(function (file) {
      file.offset = at;
      u32(0x04034b50);
      common(file);
      put(file.name);
      put(file.bytes);
    });
    var centralStart = at;
    files.forEach(function (file) {
      u32(0x02014b50);
      u16(20);
      common(file);
      u16(0);  // no comment
      u16(0);  // disk 0
      u16(0);  // internal attributes
      u32(0);  // external attributes
      u32(file.offset);
      put(file.name);
    });
    var centralSize = at - centralStart;
    u32(0x06054b50);
    u16(0);  // this disk
    u16(0);  // the disk the directory begins on
    u16(files.length);
    u16(files.length);
    u32(centralSize);
    u32(centralStart);
    u16(0);  // no comment
    return out;
  }

  // Names for files a person's pictures came with, made into names that
  // unpack as they are on Windows, macOS and Linux alike, and distinct there
  // (without regard to case): the characters no system takes (\ / : * ? " < >
  // | and control characters, and half a UTF-16 pair alone) become '_',
  // leading and trailing blanks and dots go, a device name of Windows (CON,
  // NUL, COM1, ...) gets a '_' in front, and a name met before gets " (2)",
  // " (3)", ... before its extension.  Names are composed (NFC), as the
  // page writes them in the script (macOS gives file names decomposed).
  // The page uses them in the script and in the zip alike.
  function entryNames(names, taken) {
    var used = Object.create(null);
    (taken || []).forEach(function (name) { used[name.normalize('NFC').toLowerCase()] = true; });
    return names.map(function (original) {
      var name = String(original).normalize('NFC').replace(/[\u0000-\u001f\u007f\\/:*?"<>|]|\p{Cs}/gu, '_');
      name = name.replace(/^[\s.]+|[\s.]+$/g, '');
      if (name === '') name = 'picture';
      if (/^(con|prn|aux|nul|com[0-9]|lpt[0-9]|clock\$)(\.|$)/i.test(name)) name = '_' + name;
      var dot = name.lastIndexOf('.');
      var stem = dot > 0 ? name.slice(0, dot) : name;
      var extension = dot > 0 ? name.slice(dot) : '';
      for (var n = 2; used[name.toLowerCase()]; ++n) name = stem + ' (' + n + ')' + extension;
      used[name.toLowerCase()] = true;
      return name;
    });
  }

  // ---- the page that plays a show --------------------------------------------
  // The web player's page template, as the lanterna command carries it; ''
  // in a build without the web player.
  var playerPageTemplate = '%%LANTERNA_PLAYER_PAGE_TEMPLATE%%';

  // What `lanterna export --html` escapes in the texts it puts in its page.
  function htmlEscape(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  // The template with each placeholder replaced once; the values are put in
  // as they are, never searched again (as the command fills it).
  function fillTemplate(template, values) {
    var out = '';
    var at = 0;
    for (;;) {
      var next = template.indexOf('%%LANTERNA_', at);
      if (next < 0) break;
      out += template.slice(at, next);
      var known = false;
      for (var i = 0; i < values.length; ++i) {
        if (template.startsWith(values[i][0], next)) {
          out += values[i][1];
          at = next + values[i][0].length;
          known = true;
          break;
        }
      }
      if (!known) {
        out += template.charAt(next);
        at = next + 1;
      }
    }
    return out + template.slice(at);
  }

  function base64(bytes) {
    var parts = [];
    // A multiple of 3 bytes a piece, so that the pieces' base64 joins up.
    for (var i = 0; i < bytes.length; i += 3 * 8192) {
      parts.push(btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + 3 * 8192))));
    }
    return parts.join('');
  }

  function gzip(bytes) {
    var stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('gzip'));
    return new Response(stream).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  }

  // The name a show's player runs under, as the command reads it back: the
  // text of its root name slot (the signature LANTERNA:ROOT, the length 11,
  // the 11 characters) without trailing blanks; '' without a slot.
  function slotRootName(bytes) {
    var signature = 'LANTERNA:ROOT';
    var end = Math.min(bytes.length, 25000) - signature.length - 1 - 11;
    search: for (var at = 0; at <= end; ++at) {
      for (var k = 0; k < signature.length; ++k) {
        if (bytes[at + k] !== signature.charCodeAt(k)) continue search;
      }
      if (bytes[at + signature.length] !== 11) continue;
      var text = String.fromCharCode.apply(null, bytes.subarray(at + signature.length + 1, at + signature.length + 12));
      return text.replace(/ +$/, '');
    }
    return '';
  }

  // Code page 437's characters 0..31 and 127..255, as the command shows
  // them (vpc::Cp437ToUtf8): one UTF-16 unit each.
  var cp437Low = '\u0020☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';
  var cp437High = '⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u0020';

  function cp437Text(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; ++i) {
      var c = bytes[i];
      out += c < 32 ? cp437Low.charAt(c) : c < 127 ? String.fromCharCode(c) : cp437High.charAt(c - 127);
    }
    return out;
  }

  // The slides' titles as the command lists them in the page: each record's
  // title, or its name where it has none (the slide count at 25000, then
  // 835-byte records: the name a length byte and 9 characters, the title a
  // length byte and 25; a length past its field is the whole field).
  function slideTitlesOf(bytes) {
    var count = bytes.length > 25000 ? bytes[25000] : 0;
    var titles = [];
    function text(at, size) {
      if (at + 1 + size > bytes.length) return '';
      return cp437Text(bytes.subarray(at + 1, at + 1 + Math.min(bytes[at], size)));
    }
    for (var k = 0; k < count && k < 70; ++k) {
      var record = 25001 + 835 * k;
      if (record + 835 > bytes.length) break;
      titles.push(text(record + 10, 25) || text(record, 9));
    }
    return titles;
  }

  // options: {title, slideTitles: [string], fileName, rootName}.  The title
  // is the root name without one: options.rootName, else the show's slot,
  // else the file name without its extension, in capitals.  Without
  // slideTitles the list is the show's own, as the command lists it.
  // Resolves to the page's text (UTF-8 once saved).
  function showPage(bytes, options) {
    options = options || {};
    if (playerPageTemplate === '') {
      return Promise.reject(new Error('this studio was built without the web player, so it makes no page'));
    }
    var fileName = options.fileName || '';
    var rootName = options.rootName || slotRootName(bytes) ||
                   fileName.replace(/\.[^.]*$/, '').toUpperCase().slice(0, 11);
    var title = options.title ? String(options.title) : rootName;
    var slides = (options.slideTitles || slideTitlesOf(bytes)).map(function (slide) {
      return '<li>' + htmlEscape(slide) + '</li>';
    });
    return gzip(bytes).then(function (packed) {
      return fillTemplate(playerPageTemplate, [
        ['%%LANTERNA_TITLE%%', htmlEscape(title) + ' \u2014 Lanterna'],
        ['%%LANTERNA_HEADING%%', htmlEscape(title)],
        ['%%LANTERNA_SLIDES%%', slides.join('')],
        ['%%LANTERNA_FILE_NAME%%', htmlEscape(fileName)],
        ['%%LANTERNA_SHOW_ENCODING%%', 'gzip'],
        ['%%LANTERNA_SHOW%%', base64(packed)],
      ]);
    });
  }

  // ---- the preview frame -------------------------------------------------------
  var currentPreview = null;

  // Plays html (a page showPage made) in a frame in container, in place of
  // any shown before (in this container or another), whose show stops as
  // its frame goes: a removed frame's document is unloaded, its timers and
  // its WebAssembly with it.  The frame takes the focus, so keys go to the
  // show (the player focuses its picture itself).
  //
  // The page is the frame's srcdoc.  A frame from a blob: URL would be a
  // frame of another origin in Chromium (a page from a file has an opaque
  // origin), out of reach of the studio's tests; a srcdoc document has the
  // studio's origin, is fetched from nowhere, so that the studio's
  // Content-Security-Policy needs no frame-src, and runs under the studio's
  // policy and the player page's own together.
  function preview(container, html) {
    if (currentPreview) currentPreview.stop();
    var frame = document.createElement('iframe');
    frame.className = 'lanterna-preview';
    frame.title = 'The show playing';
    frame.setAttribute('allow', 'fullscreen');
    frame.setAttribute('allowfullscreen', '');
    // The container gives the size: the frame fills it.
    frame.style.cssText = 'display: block; border: 0; width: 100%; height: 100%';
    var stopped = false;
    frame.addEventListener('load', function () {
      if (stopped) return;
      frame.focus();
      if (frame.contentWindow) frame.contentWindow.focus();
    });
    frame.srcdoc = html;
    container.appendChild(frame);
    frame.focus();
    var handle = {
      frame: frame,
      stop: function () {
        if (stopped) return;
        stopped = true;
        frame.remove();
        if (currentPreview === handle) currentPreview = null;
      },
    };
    currentPreview = handle;
    return handle;
  }

  // ---- downloads -----------------------------------------------------------
  // Saves data (a Uint8Array, or a string as UTF-8) as a file of the given
  // name, through a link with the download attribute; its blob: URL is let
  // go of once the browser has had time to start the download.
  function download(name, data, type) {
    var blob = new Blob([data], { type: type || 'application/octet-stream' });
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  window.LanternaStudioOutputs = {
    zip: zip,
    entryNames: entryNames,
    showPage: showPage,
    preview: preview,
    download: download,
    crc32: crc32,
  };
})();
