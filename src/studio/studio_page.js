// The studio page's script (docs/studio.md): the slide list (pictures
// dropped, chosen or a whole folder, in natural order: img2 before img10),
// each slide's thumbnail as the VGA shows it, the show's settings and each
// slide's own, the messages beside the slide they concern, the preview on
// the web player, the downloads (NAME.EXE, its web page, a zip of show.toml
// and the pictures) and opening a show file for editing.
//
// The work is done by LanternaStudioEngine (thumbnails, builds, opening a
// show; its workers run the authoring module) and LanternaStudioOutputs
// (the player page, the preview frame, the zip, downloads).  This script
// only keeps the list and the settings, and writes from them the show
// script that `lanterna build` takes as it is: a slide's own value
// overrides the show's.  Every name and title is put on the page as text
// (textContent), never as markup.
//
// window.lanternaStudio is a hook for tests: the state ('loading',
// 'ready', 'building', 'built', 'failed', 'error'), the last build's
// messages, script, bytes and root name, thumbnailsPending, the show the
// preview plays (preview: {which, script, bytes}), addFiles(files),
// addEntries(entries) (as a drop hands over folders), openShow(bytes),
// select(k), build() and current().
// SPDX-License-Identifier: GPL-3.0-or-later
(function () {
  'use strict';

  function $(id) { return document.getElementById(id); }

  // ---- the engine and the outputs -------------------------------------------------
  var engine = window.LanternaStudioEngine.create();
  var outputs = window.LanternaStudioOutputs;

  var FALLBACK_DEFAULTS = { duration: 5, effect_in: 'fade', effect_out: 'fade', fit: 'letterbox',
                            background: '#000000', dither: 1 };
  var PICTURE_NAME = /\.(png|jpe?g|gif|bmp|webp|tiff?|heic|heif|avif)$/i;
  var natural = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

  var facts = null;
  var defaults = FALLBACK_DEFAULTS;
  var maxSlides = 70;
  var maxDuration = 3600;

  // ---- the show and its slides ------------------------------------------------------
  // A slide: its picture (file or imported frame), its own settings (only
  // those it sets: script keys), keys kept as an opened show gave them
  // (extra: [{key, raw}]), its thumbnail and its messages.
  var slides = [];
  var show = null;
  var selectedId = 0;
  var nextId = 1;
  var built = null;        // the last full build: {key, script, result, list}
  var pendingThumbnails = 0;
  var showNotes = [];      // messages of the page itself: files left out of a folder, ...
  var previewing = null;

  function newShow() {
    return { name: '', title: '', duration: defaults.duration, effect_in: defaults.effect_in,
             effect_out: defaults.effect_out, fit: defaults.fit, background: defaults.background,
             dither: defaults.dither, keepPalette: false, flag: false, atEnd: 'again', imageOrder: null };
  }
  show = newShow();

  var hook = {
    state: 'loading', messages: '', rootName: '', bytes: null, script: '', thumbnailsPending: 0,
    addFiles: function (files) { return addPictures(Array.prototype.map.call(files, function (file) {
      return { file: file, path: file.name };
    }), false); },
    addEntries: function (entries) { return addDropped(entries, []); },
    openShow: function (bytes, fileName) { return openShow(bytes, fileName || 'SHOW.EXE'); },
    select: function (k) { if (slides[k]) select(slides[k].id); },
    build: function () { return makeShow(); },
    current: current,
  };
  window.lanternaStudio = hook;

  function setState(state, text) {
    hook.state = state;
    $('status').textContent = text;
  }

  // ---- settings ------------------------------------------------------------------------
  function own(slide, key) { return Object.prototype.hasOwnProperty.call(slide.settings, key); }
  function effective(slide, key) {
    if (own(slide, key)) return slide.settings[key];
    if (key === 'keep_palette') return show.keepPalette;
    if (key === 'flag') return show.flag;
    if (key === 'ends_show') return false;
    if (key === 'title') return stem(slide.fileName);
    return show[key];
  }
  function pictureSettings(slide) {
    return { fit: effective(slide, 'fit'), background: effective(slide, 'background'),
             dither: effective(slide, 'dither') };
  }

  function stem(name) {
    var dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // A root name as the command makes one of a folder's or a file's name:
  // letters without an ASCII form transliterated (é as e, ß as SS), each
  // run of characters a DOS name cannot hold one '_', upper-cased, cut to
  // 8; or why none can be made.
  var LATIN = { 'ß': 'ss', 'ẞ': 'SS', 'Æ': 'AE', 'æ': 'ae', 'Œ': 'OE', 'œ': 'oe', 'Ø': 'O', 'ø': 'o', 'Ł': 'L',
                'ł': 'l', 'Đ': 'D', 'đ': 'd', 'Þ': 'TH', 'þ': 'th', 'ð': 'd', 'Ð': 'D', 'ı': 'i', 'Ħ': 'H', 'ħ': 'h' };
  var DEVICES = /^(NUL|CON|AUX|PRN|CLOCK\$|COM[1-9]|LPT[1-9])$/;
  // The root names the engine made of texts, by the command's own rule and
  // Latin spellings (Москва is MOSKVA): dosName gives them once known, its
  // own guess until then.
  var rootNames = new Map();
  function engineRootName(text) {
    if (rootNames.has(text)) return Promise.resolve(rootNames.get(text));
    return engine.rootName(text).then(function (made) {
      rootNames.set(text, made);
      return made;
    });
  }
  function dosName(text) {
    if (rootNames.has(text)) return rootNames.get(text);
    var ascii = text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^\x00-\x7f]/g, function (c) {
      return LATIN[c] || ' ';
    });
    var name = '', gap = false;
    for (var i = 0; i < ascii.length; ++i) {
      var c = ascii[i];
      if (!/[A-Za-z0-9!#$%&'()\-@^_`{}~]/.test(c)) {
        gap = true;
        continue;
      }
      if (gap && name) name += '_';
      gap = false;
      name += c.toUpperCase();
    }
    name = name.slice(0, 8).replace(/_+$/, '');
    if (!name) return { name: '', problem: 'it holds no letter or digit a DOS file name can hold' };
    if (DEVICES.test(name)) return { name: '', problem: name + ' is the name of a DOS device' };
    return { name: name, problem: '' };
  }

  // ---- the script -------------------------------------------------------------------------
  // A TOML basic string: JSON's escapes are TOML's, but for DEL.  Texts in
  // composed form (NFC), as the command puts them.
  function tomlString(text) { return JSON.stringify(String(text).normalize('NFC')).replace(/\x7f/g, '\\u007F'); }
  function tomlNumber(value) {
    var text = String(Number(value));
    return /[.eE]/.test(text) ? text : text + '.0';
  }
  function tomlValue(key, value) {
    if (typeof value === 'boolean') return String(value);
    if (key === 'duration' || key === 'dither') return tomlNumber(value);
    if (typeof value === 'number') return String(value);  // an effect by number, as a show held it
    return tomlString(value);
  }

  // The names the pictures go by in the script and the zip: names that
  // unpack as they are on every system, distinct without regard to case
  // (LanternaStudioOutputs.entryNames), and without '[' or ']', which a
  // script's image takes for a pattern.
  function pictureNames(list) {
    return outputs.entryNames(list.map(function (slide) {
      return slide.fileName.normalize('NFC').replace(/[[\]]/g, '_');
    }));
  }

  var SLIDE_KEYS = ['title', 'duration', 'effect_in', 'effect_out', 'fit', 'background', 'dither'];

  // The show script of the slides in list, in that order.  options.endLast
  // ends the show after the last of them; options.whole is the show as it
  // is (an opened show's image order is kept only then).
  function makeScript(list, options) {
    var names = pictureNames(list);
    var lines = ['# A show made in the Lanterna studio: `lanterna build show.toml` builds it from the pictures',
                 '# beside it.', ''];
    var made = dosName(show.name.trim());
    if (made.name) lines.push('name = ' + tomlString(made.name));
    if (show.title.trim()) lines.push('title = ' + tomlString(show.title.trim()));
    ['duration', 'effect_in', 'effect_out', 'fit', 'background', 'dither'].forEach(function (key) {
      lines.push(key + ' = ' + tomlValue(key, show[key]));
    });
    if (options.whole && show.imageOrder &&
        show.imageOrder.ids.join(',') === list.map(function (s) { return s.id; }).join(',')) {
      lines.push('image_order = ' + show.imageOrder.raw);
    }
    list.forEach(function (slide, k) {
      lines.push('', '[[slide]]', 'image = ' + tomlString(names[k]));
      SLIDE_KEYS.forEach(function (key) {
        if (own(slide, key)) lines.push(key + ' = ' + tomlValue(key, slide.settings[key]));
      });
      if (!own(slide, 'title') && names[k] !== slide.fileName.normalize('NFC')) {
        lines.push('title = ' + tomlString(stem(slide.fileName)));
      }
      if (effective(slide, 'keep_palette')) lines.push('keep_palette = true');
      var hasOptions = slide.extra.some(function (e) { return e.key === 'options'; });
      if (!hasOptions) {
        if (effective(slide, 'ends_show') || (options.endLast && k === list.length - 1)) lines.push('ends_show = true');
        if (effective(slide, 'flag')) lines.push('flag = true');
      }
      slide.extra.forEach(function (e) { lines.push(e.key + ' = ' + e.raw); });
    });
    return { text: lines.join('\n') + '\n', names: names };
  }

  // The keys of a script as `lanterna init --from` writes it (and as this
  // page does): top-level keys, then [[slide]] tables of `key = value`
  // lines, values being basic or literal strings, numbers, booleans and
  // arrays of numbers.  Each value comes with its text, to be written back.
  function parseScript(text) {
    var top = {}, tables = [], current = top;
    text.split(/\r?\n/).forEach(function (line) {
      line = line.trim();
      if (!line || line[0] === '#') return;
      if (/^\[\[\s*slide\s*\]\]/.test(line)) {
        current = {};
        tables.push(current);
        return;
      }
      var match = /^([A-Za-z0-9_-]+)\s*=\s*(.*)$/.exec(line);
      if (match) current[match[1]] = parseValue(match[2]);
    });
    return { top: top, slides: tables };
  }

  function parseValue(text) {
    var quote = text[0];
    if (quote === '"' || quote === "'") {
      var value = '', i = 1;
      for (; i < text.length && text[i] !== quote; ++i) {
        if (quote === '"' && text[i] === '\\') {
          var c = text[++i];
          var simple = { b: '\b', t: '\t', n: '\n', f: '\f', r: '\r', '"': '"', '\\': '\\' };
          if (c in simple) {
            value += simple[c];
          } else if (c === 'u' || c === 'U') {
            var digits = c === 'u' ? 4 : 8;
            value += String.fromCodePoint(parseInt(text.substr(i + 1, digits), 16));
            i += digits;
          }
        } else {
          value += text[i];
        }
      }
      return { value: value, raw: text.slice(0, i + 1) };
    }
    var raw = (quote === '[' ? text.slice(0, text.indexOf(']') + 1) : text.replace(/#.*$/, '')).trim();
    var parsed = raw;
    if (raw === 'true' || raw === 'false') parsed = raw === 'true';
    else if (quote === '[') parsed = JSON.parse(raw.replace(/,\s*]$/, ']'));
    else if (raw !== '' && isFinite(Number(raw.replace(/_/g, '')))) parsed = Number(raw.replace(/_/g, ''));
    return { value: parsed, raw: raw };
  }

  function colourText(value) {
    if (Array.isArray(value)) {
      return '#' + value.map(function (v) { return ('0' + Number(v).toString(16)).slice(-2); }).join('');
    }
    return String(value).toLowerCase();
  }

  // ---- pictures in ----------------------------------------------------------------------
  function newSlide(picture) {
    return { id: nextId++, fileName: picture.fileName, source: picture.source, png: picture.png || null,
             settings: picture.settings || {}, extra: picture.extra || [], thumb: null, thumbState: 'waiting',
             thumbKey: '', notes: [], buildNotes: [], builtThumb: null, leftOut: '' };
  }

  // items: [{file, path}], path the name within what was added (a
  // folder's relative path).  They join the list in natural order of
  // their paths, after the slides already there.
  function addPictures(items, fromFolder) {
    var shows = [], pictures = [], skipped = [];
    items.forEach(function (item) {
      var base = item.path.split('/').pop();
      // A show file given as it is opens; one within a folder is no picture of it.
      if (/\.exe$/i.test(base) && !fromFolder) shows.push(item.file);
      else if (fromFolder && (base[0] === '.' || !PICTURE_NAME.test(base) && !/^image\//.test(item.file.type))) {
        if (base[0] !== '.') skipped.push(item.path);
      } else pictures.push(item);
    });
    if (skipped.length) {
      showNotes.push({ kind: 'note', text: 'Left out ' + skipped.length + (skipped.length === 1 ? ' file' : ' files') +
        ' of the folder that ' + (skipped.length === 1 ? 'is not a picture: ' : 'are not pictures: ') +
        skipped.slice(0, 4).join(', ') + (skipped.length > 4 ? ', \u2026' : '') });
    }
    pictures.sort(function (a, b) { return natural.compare(a.path, b.path) || (a.path < b.path ? -1 : 1); });
    function add() {
      pictures.forEach(function (item) {
        slides.push(newSlide({ fileName: item.path.split('/').pop(), source: item.file }));
      });
      if (!selectedId && slides.length) selectedId = slides[0].id;
      changed();
    }
    // Pictures join the list at once; with a show file, after the show
    // (which replaces the list) is open.
    if (!shows.length) {
      add();
      return Promise.resolve();
    }
    return shows[0].arrayBuffer().then(function (buffer) {
      return openShow(new Uint8Array(buffer), shows[0].name);
    }).then(add);
  }

  // Entries of a drop (FileSystemEntry: files and folders), read whole.
  function addDropped(entries, files) {
    var items = files.map(function (file) { return { file: file, path: file.name }; });
    var folders = [];
    function walk(entry, path) {
      if (entry.isFile) {
        return new Promise(function (resolve) {
          entry.file(function (file) {
            items.push({ file: file, path: path + entry.name, inFolder: path !== '' });
            resolve();
          }, function () { resolve(); });
        });
      }
      if (!entry.isDirectory) return Promise.resolve();
      if (path === '') folders.push(entry.name);
      var reader = entry.createReader();
      var children = [];
      return new Promise(function (resolve) {
        (function more() {
          reader.readEntries(function (batch) {
            if (!batch.length) {
              resolve(Promise.all(children.map(function (child) { return walk(child, path + entry.name + '/'); })));
              return;
            }
            children = children.concat(Array.prototype.slice.call(batch));
            more();
          }, function () { resolve(); });
        })();
      });
    }
    return Promise.all(entries.map(function (entry) { return walk(entry, ''); })).then(function () {
      nameFromFolder(folders);
      var loose = items.filter(function (item) { return !item.inFolder; });
      var inFolders = items.filter(function (item) { return item.inFolder; });
      return addPictures(loose, false).then(function () { return addPictures(inFolders, true); });
    });
  }

  // A show of one folder is named after it, as `lanterna build DIR` names
  // it, unless it has a name already.
  function nameFromFolder(folders) {
    if (folders.length === 1 && !show.name && slides.length === 0) {
      show.name = folders[0];
      $('name').value = folders[0];
      showDosName();
    }
  }

  function onDrop(event) {
    event.preventDefault();
    document.body.classList.remove('dragging');
    var transfer = event.dataTransfer;
    if (!transfer) return;
    // The entries must be taken while the event lasts.
    var entries = [], files = [];
    var items = transfer.items ? Array.prototype.slice.call(transfer.items) : [];
    items.forEach(function (item) {
      if (item.kind !== 'file') return;
      var entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry) entries.push(entry);
      else if (item.getAsFile()) files.push(item.getAsFile());
    });
    if (!items.length && transfer.files) files = Array.prototype.slice.call(transfer.files);
    addDropped(entries, files).catch(failed);
  }

  // ---- thumbnails ------------------------------------------------------------------------
  // A few at a time (the engine has a pool of workers), in list order; a
  // slide's thumbnail is made again when its fit, background or dithering
  // changes.  None is started while the show is being made: the build
  // gives the thumbnails of the slides it holds, and those are not made
  // again.
  var thumbnailQueue = [];
  var thumbnailsRunning = 0;
  var thumbnailsAtOnce = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));

  function thumbnails() {
    slides.forEach(function (slide) {
      var key = JSON.stringify(pictureSettings(slide));
      if (slide.thumbKey === key) return;
      slide.thumbKey = key;
      slide.builtThumb = null;
      slide.builtNotes = false;
      if (slide.thumbState !== 'bad') slide.thumbState = 'waiting';
      hook.thumbnailsPending = ++pendingThumbnails;
      thumbnailQueue.push({ slide: slide, key: key });
    });
    moreThumbnails();
  }

  function moreThumbnails() {
    while (!building && thumbnailsRunning < thumbnailsAtOnce && thumbnailQueue.length) {
      var task = thumbnailQueue.shift();
      var slide = task.slide;
      if (slides.indexOf(slide) < 0 || slide.thumbKey !== task.key || slide.builtThumb) {
        thumbnailDone(slide);
        continue;
      }
      ++thumbnailsRunning;
      makeThumbnail(slide, task.key).then(function (slide) {
        --thumbnailsRunning;
        thumbnailDone(slide);
        moreThumbnails();
      }.bind(null, slide));
    }
  }

  function makeThumbnail(slide, key) {
    return engine.thumbnail(slide.source, pictureSettings(slide)).then(function (result) {
      if (slide.thumbKey !== key) return;
      var messages = (result && result.messages) || [];
      if (result && result.rgba) {
        slide.thumb = result;
        slide.thumbState = 'ready';
        slide.notes = messages;
      } else {
        slide.thumb = null;
        slide.thumbState = 'bad';
        slide.notes = messages.length ? messages : ['the browser cannot open it as a picture'];
      }
    }, function (error) {
      if (slide.thumbKey !== key) return;
      slide.thumb = null;
      slide.thumbState = 'bad';
      slide.notes = [String((error && error.message) || error)];
    });
  }

  function thumbnailDone(slide) {
    hook.thumbnailsPending = --pendingThumbnails;
    if (slides.indexOf(slide) >= 0) drawSlide(slide);
    updateButtons();
    if (!building) sayWhatNext();
  }

  // ---- the slide list ----------------------------------------------------------------------
  // The slides in the show: those whose pictures can be used, up to the
  // most a show holds.
  function usable() {
    return slides.filter(function (slide) { return slide.thumbState !== 'bad' && !slide.leftOut; }).slice(0, maxSlides);
  }
  function pastLimit(slide) {
    return slide.thumbState !== 'bad' && !slide.leftOut && usable().indexOf(slide) < 0;
  }

  function changed() {
    thumbnails();
    renderSlides();
    renderSelected();
    updateButtons();
    renderShowMessages();
    sayWhatNext();
  }

  // The status line, when nothing is being made: what to do next.
  function sayWhatNext() {
    if (!facts || building || hook.state === 'error') return;
    var count = usable().length;
    if (!slides.length) setState('ready', 'Add pictures to make a show.');
    else if (upToDate()) setState('built', statusOf(built));
    else if (!count) setState('ready', 'None of these pictures can be used: add others.');
    else setState('ready', count + (count === 1 ? ' slide' : ' slides') + ': make the show, or play it.');
  }

  function button(text, label, action) {
    var element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    if (label) element.setAttribute('aria-label', label);
    if (action) element.addEventListener('click', action);
    return element;
  }

  // Moves slide to place to; focus (a class name) puts the focus on that
  // button of the moved slide's card, for the keyboard.
  function move(slide, to, focus) {
    var from = slides.indexOf(slide);
    if (from < 0 || to < 0 || to >= slides.length || to === from) return;
    slides.splice(from, 1);
    slides.splice(to, 0, slide);
    changed();
    if (focus && slide.item) {
      var target = slide.item.querySelector('.' + focus);
      if (target && target.disabled) target = slide.item.querySelector('.handle');
      if (target) target.focus();
    }
  }

  function renderSlides() {
    var list = $('slides');
    list.textContent = '';
    var numbers = new Map();
    usable().forEach(function (slide, k) { numbers.set(slide, k + 1); });
    slides.forEach(function (slide, index) {
      var item = document.createElement('li');
      item.className = 'slide';
      item.dataset.id = String(slide.id);
      slide.item = item;
      var pick = button('', null, function () { select(slide.id); });
      pick.className = 'pick';
      var picture = document.createElement('div');
      picture.className = 'picture';
      slide.pictureBox = picture;
      var caption = document.createElement('span');
      caption.className = 'caption';
      var number = document.createElement('span');
      number.className = 'number';
      number.textContent = numbers.has(slide) ? String(numbers.get(slide)) : '\u2013';
      var name = document.createElement('span');
      name.className = 'name';
      name.textContent = slide.fileName;
      name.title = slide.fileName;
      caption.append(number, name);
      pick.append(picture, caption);
      pick.setAttribute('aria-label', (numbers.has(slide) ? 'Slide ' + numbers.get(slide) + ': ' : '') + slide.fileName);
      var notes = document.createElement('ul');
      notes.className = 'notes';
      slide.notesBox = notes;
      var tools = document.createElement('div');
      tools.className = 'tools';
      var handle = button('\u2807', 'Drag to move ' + slide.fileName);
      handle.className = 'handle';
      dragging(handle, slide);
      var earlier = button('\u25C0', 'Move ' + slide.fileName + ' earlier', function () {
        move(slide, index - 1, 'earlier');
      });
      earlier.className = 'earlier';
      earlier.disabled = index === 0;
      var later = button('\u25B6', 'Move ' + slide.fileName + ' later', function () { move(slide, index + 1, 'later'); });
      later.className = 'later';
      later.disabled = index === slides.length - 1;
      var remove = button('\u2715', 'Remove ' + slide.fileName, function () {
        slides.splice(slides.indexOf(slide), 1);
        if (selectedId === slide.id) selectedId = slides.length ? slides[Math.min(index, slides.length - 1)].id : 0;
        changed();
      });
      remove.className = 'remove';
      tools.append(handle, earlier, later, remove);
      item.append(pick, notes, tools);
      list.appendChild(item);
      drawSlide(slide);
    });
    var count = usable().length;
    var past = slides.filter(pastLimit).length;
    $('slide-count').textContent = slides.length ? '(' + count + (past ? '; ' + past + ' more do not fit: a show holds ' + maxSlides : '') + ')' : '';
    $('empty').hidden = slides.length > 0;
    $('clear').hidden = slides.length === 0;
  }

  // A message as a person reads it: without the page's own script name and
  // line; beside its slide, without the slide's number and the picture's
  // name (the card shows both).
  function plain(message) {
    return String(message).replace(/^\/studio\/show\.toml:(\d+: )?/, '').replace(/^lanterna build: /, '');
  }
  function noteItem(text, beside) {
    var item = document.createElement('li');
    var shown = plain(text);
    var severity = /^(error|warning): /.exec(shown);
    item.className = severity ? severity[1] : (beside ? 'warning' : 'note');
    if (beside) {
      shown = shown.replace(/^(error: |warning: )?slides? [\d-]+( \([^)]*\))?: /, '$1')
        .replace(/the picture '(?:[^'\\]|\\.)*'( \(\/studio\/[^)]*\))?/g, 'this picture');
      shown = shown.charAt(0).toUpperCase() + shown.slice(1);
    }
    item.textContent = shown;
    return item;
  }

  function drawSlide(slide) {
    if (!slide.item) return;
    slide.item.classList.toggle('selected', slide.id === selectedId);
    var past = pastLimit(slide);
    slide.item.classList.toggle('left-out', slide.thumbState === 'bad' || !!slide.leftOut || past);
    slide.item.querySelector('.pick').setAttribute('aria-pressed', String(slide.id === selectedId));
    var box = slide.pictureBox;
    var image = slide.builtThumb || slide.thumb;
    box.textContent = '';
    if (image && image.rgba) {
      var canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(image.rgba), image.width, image.height), 0, 0);
      box.appendChild(canvas);
    } else {
      box.textContent = slide.thumbState === 'waiting' ? 'Reading\u2026' : 'Not a picture it can use';
    }
    var notes = slide.notesBox;
    notes.textContent = '';
    if (slide.thumbState === 'bad' || slide.leftOut || past) {
      var out = document.createElement('li');
      out.className = 'error';
      out.textContent = past ? 'Left out of the show: a show holds at most ' + maxSlides + ' slides.' :
        'Left out of the show:';
      notes.appendChild(out);
    }
    // A build's messages replace those of the thumbnail (the picture
    // quantized alone) until the picture's settings change.
    var seen = Object.create(null);
    (slide.builtNotes ? slide.buildNotes : slide.notes).forEach(function (text) {
      var item = noteItem(text, true);
      if (seen[item.textContent]) return;
      seen[item.textContent] = true;
      notes.appendChild(item);
    });
  }

  // Drag to reorder by the handle, with pointer events: a mouse, a pen or
  // a finger.  The slide goes before or after the one under the pointer.
  function dragging(handle, slide) {
    var drag = null;
    function target(event) {
      var best = null;
      slides.forEach(function (other, index) {
        if (!other.item) return;
        var box = other.item.getBoundingClientRect();
        if (event.clientX >= box.left - 8 && event.clientX <= box.right + 8 &&
            event.clientY >= box.top - 8 && event.clientY <= box.bottom + 8) {
          best = { index: index, after: event.clientX > box.left + box.width / 2, item: other.item };
        }
      });
      return best;
    }
    function mark(place) {
      slides.forEach(function (other) {
        if (other.item) other.item.classList.remove('drop-before', 'drop-after');
      });
      if (place) place.item.classList.add(place.after ? 'drop-after' : 'drop-before');
    }
    handle.addEventListener('pointerdown', function (event) {
      if (event.button !== 0) return;
      event.preventDefault();
      handle.setPointerCapture(event.pointerId);
      drag = { pointer: event.pointerId, place: null };
      slide.item.classList.add('dragging');
    });
    handle.addEventListener('pointermove', function (event) {
      if (!drag || event.pointerId !== drag.pointer) return;
      // Near the window's top or bottom edge the page scrolls, so that a
      // slide can be taken past what the screen shows.
      var edge = 48;
      if (event.clientY < edge) window.scrollBy(0, -Math.ceil((edge - event.clientY) / 2));
      else if (event.clientY > window.innerHeight - edge) window.scrollBy(0, Math.ceil((event.clientY - window.innerHeight + edge) / 2));
      drag.place = target(event);
      mark(drag.place);
    });
    function end(event, drop) {
      if (!drag || event.pointerId !== drag.pointer) return;
      var place = drag.place;
      drag = null;
      mark(null);
      slide.item.classList.remove('dragging');
      if (!drop || !place) return;
      var from = slides.indexOf(slide);
      var to = place.index + (place.after ? 1 : 0);
      if (to > from) --to;
      move(slide, to);
    }
    handle.addEventListener('pointerup', function (event) { end(event, true); });
    handle.addEventListener('pointercancel', function (event) { end(event, false); });
    // With the keyboard: the arrow keys move the slide.
    handle.addEventListener('keydown', function (event) {
      var step = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[event.key];
      if (!step) return;
      event.preventDefault();
      move(slide, slides.indexOf(slide) + step, 'handle');
    });
  }

  // ---- the settings panels ---------------------------------------------------------------
  function fillSelect(select, values, inherit) {
    select.textContent = '';
    if (inherit) addOption(select, '', inherit);
    values.forEach(function (value) { addOption(select, String(value), String(value)); });
  }
  function addOption(select, value, text) {
    var element = document.createElement('option');
    element.value = value;
    element.textContent = text;
    select.appendChild(element);
  }
  function selectValue(select, value) {
    var text = String(value);
    if (!Array.prototype.some.call(select.options, function (o) { return o.value === text; })) {
      addOption(select, text, text + ' (as the show file holds it)');
    }
    select.value = text;
  }

  function fillSettings() {
    fillSelect($('effect-in'), facts.effects);
    fillSelect($('effect-out'), facts.effects);
    fillSelect($('fit'), facts.fits);
    showToPanel();
  }

  function showToPanel() {
    $('name').value = show.name;
    $('title').value = show.title;
    $('duration').value = String(show.duration);
    selectValue($('effect-in'), show.effect_in);
    selectValue($('effect-out'), show.effect_out);
    selectValue($('fit'), show.fit);
    $('background').value = colourText(show.background);
    $('dither').value = String(show.dither);
    $('keep-palette').checked = show.keepPalette;
    $('flag').checked = show.flag;
    $('at-end').value = show.atEnd;
    showDosName();
  }

  function showDosName() {
    var text = show.name.trim();
    if (!rootNames.has(text)) {
      engineRootName(text).then(function () { if (show.name.trim() === text) showDosName(); }, function () {});
    }
    var made = dosName(text);
    $('dos-name').textContent = show.name.trim() === '' ? 'The show file: SHOW.EXE' :
      made.name ? 'The show file: ' + made.name + '.EXE' :
      'No DOS name can be made of it (' + made.problem + '): the show file is SHOW.EXE';
  }

  function numberOf(input, low, high) {
    if (input.value.trim() === '') return null;
    var value = Number(input.value);
    return isFinite(value) && value >= low && value <= high ? value : null;
  }

  function wireShowSettings() {
    $('name').addEventListener('input', function () { show.name = $('name').value; showDosName(); edited(); });
    $('title').addEventListener('input', function () { show.title = $('title').value; edited(); });
    $('duration').addEventListener('input', function () {
      var value = numberOf($('duration'), 0, maxDuration);
      if (value !== null) show.duration = value;
      edited();
    });
    [['effect-in', 'effect_in'], ['effect-out', 'effect_out'], ['fit', 'fit']].forEach(function (pair) {
      $(pair[0]).addEventListener('change', function () { show[pair[1]] = effectValue($(pair[0]).value); edited(); });
    });
    $('background').addEventListener('input', function () { show.background = $('background').value; edited(); });
    $('dither').addEventListener('input', function () {
      var value = numberOf($('dither'), 0, 1);
      if (value !== null) show.dither = value;
      edited();
    });
    $('keep-palette').addEventListener('change', function () { show.keepPalette = $('keep-palette').checked; edited(); });
    $('flag').addEventListener('change', function () { show.flag = $('flag').checked; edited(); });
    $('at-end').addEventListener('change', function () { show.atEnd = $('at-end').value; edited(); });
  }

  // An effect a show file gave by number stays a number.
  function effectValue(text) { return /^\d+$/.test(text) ? Number(text) : text; }

  function selected() {
    for (var i = 0; i < slides.length; ++i) if (slides[i].id === selectedId) return slides[i];
    return null;
  }

  function select(id) {
    selectedId = id;
    slides.forEach(drawSlide);
    renderSelected();
    updateButtons();
  }

  var YES_NO = [['', null], ['yes', true], ['no', false]];

  function renderSelected() {
    // Before the engine's facts (effects, fits) the panel has nothing to offer.
    var slide = facts ? selected() : null;
    var panel = $('slide-settings');
    panel.disabled = !slide;
    $('slide-hint').hidden = !!slide;
    if (!slide) {
      $('slide-legend').textContent = 'This slide';
      return;
    }
    var number = usable().indexOf(slide);
    $('slide-legend').textContent = (number >= 0 ? 'Slide ' + (number + 1) : 'Left out') + ': ' + slide.fileName;
    var title = $('s-title');
    title.value = own(slide, 'title') ? slide.settings.title : '';
    title.placeholder = stem(slide.fileName);
    var duration = $('s-duration');
    duration.value = own(slide, 'duration') ? String(slide.settings.duration) : '';
    duration.placeholder = String(show.duration) + ' (the show\u2019s)';
    if (slide.extra.some(function (e) { return e.key === 'duration_real48'; }) && !own(slide, 'duration')) {
      duration.placeholder = 'as the show file holds it';
    }
    [['s-effect-in', 'effect_in', facts.effects], ['s-effect-out', 'effect_out', facts.effects],
     ['s-fit', 'fit', facts.fits]].forEach(function (row) {
      fillSelect($(row[0]), row[2], 'the show\u2019s (' + show[row[1]] + ')');
      if (own(slide, row[1])) selectValue($(row[0]), slide.settings[row[1]]);
      else $(row[0]).value = '';
    });
    $('s-background-own').checked = own(slide, 'background');
    $('s-background').value = colourText(effective(slide, 'background'));
    $('s-background').disabled = !own(slide, 'background');
    var dither = $('s-dither');
    dither.value = own(slide, 'dither') ? String(slide.settings.dither) : '';
    dither.placeholder = String(show.dither) + ' (the show\u2019s)';
    [['s-keep-palette', 'keep_palette', show.keepPalette], ['s-ends-show', 'ends_show', false],
     ['s-flag', 'flag', show.flag]].forEach(function (row) {
      var select = $(row[0]);
      select.textContent = '';
      YES_NO.forEach(function (choice) {
        addOption(select, choice[0], choice[0] ? choice[0] : 'the show\u2019s (' + (row[2] ? 'yes' : 'no') + ')');
      });
      select.value = own(slide, row[1]) ? (slide.settings[row[1]] ? 'yes' : 'no') : '';
    });
  }

  function setOwn(key, value) {
    var slide = selected();
    if (!slide) return;
    // Keys an opened show gave that the new value replaces: a duration its
    // Real48 bytes; the letters 'X' and 'F' (ends the show, sets the flag)
    // the option letters, whose other of the two is kept.
    var replaced = { duration: ['duration_real48'], ends_show: ['options'], flag: ['options'] }[key] || [];
    slide.extra = slide.extra.filter(function (e) {
      if (replaced.indexOf(e.key) < 0) return true;
      if (e.key === 'options') {
        var letters = parseValue(e.raw).value;
        if (key !== 'ends_show' && /X/.test(letters)) slide.settings.ends_show = true;
        if (key !== 'flag' && /F/.test(letters)) slide.settings.flag = true;
      }
      return false;
    });
    if (value === null || value === undefined) delete slide.settings[key];
    else slide.settings[key] = value;
    edited();
  }

  function wireSlideSettings() {
    $('s-title').addEventListener('input', function () {
      setOwn('title', $('s-title').value === '' ? null : $('s-title').value);
    });
    $('s-duration').addEventListener('input', function () { setOwn('duration', numberOf($('s-duration'), 0, maxDuration)); });
    [['s-effect-in', 'effect_in'], ['s-effect-out', 'effect_out'], ['s-fit', 'fit']].forEach(function (pair) {
      $(pair[0]).addEventListener('change', function () {
        setOwn(pair[1], $(pair[0]).value === '' ? null : effectValue($(pair[0]).value));
      });
    });
    $('s-background-own').addEventListener('change', function () {
      $('s-background').disabled = !$('s-background-own').checked;
      setOwn('background', $('s-background-own').checked ? $('s-background').value : null);
    });
    $('s-background').addEventListener('input', function () { setOwn('background', $('s-background').value); });
    $('s-dither').addEventListener('input', function () { setOwn('dither', numberOf($('s-dither'), 0, 1)); });
    [['s-keep-palette', 'keep_palette'], ['s-ends-show', 'ends_show'], ['s-flag', 'flag']].forEach(function (pair) {
      $(pair[0]).addEventListener('change', function () {
        var value = $(pair[0]).value;
        setOwn(pair[1], value === '' ? null : value === 'yes');
      });
    });
  }

  // After any edit: thumbnails of changed pictures, the list's marks, and
  // the panel's "the show's (...)" texts.
  function edited() {
    thumbnails();
    slides.forEach(drawSlide);
    var active = document.activeElement;
    if (!active || !$('slide-settings').contains(active)) renderSelected();
    updateButtons();
    sayWhatNext();
  }

  // ---- building --------------------------------------------------------------------------
  function progress(done, total, text) {
    var bar = $('progress');
    bar.hidden = false;
    bar.max = total || 1;
    bar.value = done;
    if (text) $('status').textContent = text;
  }

  // A build of the slides of list: {script, names, result}.  Built
  // thumbnails and messages go to the slides when whole.
  async function buildOf(list, options) {
    await engineRootName(show.name.trim()).catch(function () {});
    var script = makeScript(list, options);
    var result = await engine.build({ script: script.text, sources: list.map(function (s) { return s.source; }),
                                      onProgress: progress });
    return { script: script.text, names: script.names, result: result, list: list };
  }

  var building = null;

  // The whole show, built (again only when something changed).  A slide
  // whose picture the build cannot use is left out, with its messages,
  // and the others are built.
  function makeShow() {
    if (building) return building;
    // Started once building is set, so that the buttons see it.
    building = Promise.resolve().then(async function () {
      setState('building', 'Reading the pictures\u2026');
      updateButtons();
      await engineRootName(show.name.trim()).catch(function () {});
      for (var attempt = 0; attempt < 4; ++attempt) {
        var list = usable();
        if (!list.length) {
          setState('failed', slides.length ? 'None of these pictures can be used.' : 'Add pictures first.');
          return null;
        }
        var options = { whole: true, endLast: show.atEnd === 'stop' };
        var key = makeScript(list, options).text + '\n' + list.map(function (s) { return s.id; }).join(',');
        if (built && built.key === key) {
          setState(built.result.ok ? 'built' : 'failed', statusOf(built));
          return built.result.ok ? built : null;
        }
        setState('building', 'Making the show\u2026');
        var made = await buildOf(list, options);
        var result = made.result;
        var bad = [];
        list.forEach(function (slide, k) {
          var one = (result.slides && result.slides[k]) || {};
          slide.buildNotes = one.messages || [];
          slide.builtNotes = true;
          slide.builtThumb = one.thumbnail && one.thumbnail.rgba ? one.thumbnail : null;
          if (slide.builtThumb && slide.thumbState === 'waiting') slide.thumbState = 'ready';
          if (one.leftOut) bad.push(slide);
        });
        // A slide whose picture the build cannot use is left out, and the
        // show built of the others again, so that the script names only the
        // pictures in the show (as `lanterna build` takes it).  An error of
        // a slide's settings leaves it in, its message beside it, to be
        // put right.
        if (bad.length && bad.length < list.length) {
          bad.forEach(function (slide) { slide.leftOut = 'the build cannot use it'; });
          renderSlides();
          continue;
        }
        built = { key: key, script: made.script, names: made.names, result: result, list: list };
        hook.script = made.script;
        hook.messages = result.messages || '';
        hook.bytes = result.ok ? result.bytes : null;
        hook.rootName = result.rootName || '';
        renderSlides();
        renderSelected();
        renderShowMessages();
        setState(result.ok ? 'built' : 'failed', statusOf(built));
        return result.ok ? built : null;
      }
      setState('failed', 'The show could not be made: see the messages.');
      return null;
    }).catch(function (error) {
      failed(error);
      return null;
    }).finally(function () {
      building = null;
      $('progress').hidden = true;
      updateButtons();
      moreThumbnails();
    });
    return building;
  }

  function statusOf(made) {
    var result = made.result;
    if (!result.ok) return 'The show could not be made: see the messages.';
    return 'Made ' + result.rootName + '.EXE: ' + made.list.length + (made.list.length === 1 ? ' slide, ' : ' slides, ') +
      result.bytes.length.toLocaleString('en') + ' bytes.';
  }

  function failed(error) {
    setState('error', 'Something went wrong: ' + String((error && error.message) || error));
  }

  function renderShowMessages() {
    var box = $('messages');
    box.textContent = '';
    showNotes.forEach(function (note) { box.appendChild(noteItem(note.text)); });
    if (built && built.result && built.result.showMessages) built.result.showMessages.forEach(function (text) {
      box.appendChild(noteItem(text));
    });
  }

  function upToDate() {
    if (!built || !built.result.ok) return false;
    var list = usable();
    var key = makeScript(list, { whole: true, endLast: show.atEnd === 'stop' }).text + '\n' +
      list.map(function (s) { return s.id; }).join(',');
    return built.key === key;
  }

  function updateButtons() {
    var ready = !!facts && !building;
    var any = usable().length > 0;
    ['build', 'play', 'download-exe', 'download-page', 'download-zip'].forEach(function (id) {
      $(id).disabled = !ready || !any;
    });
    var slide = selected();
    var at = slide ? usable().indexOf(slide) : -1;
    $('play-here').disabled = !ready || at < 0;
    $('play-change').disabled = !ready || at < 0 || usable().length < 2;
    var name = built && built.result.ok && upToDate() ? built.result.rootName : dosName(show.name.trim()).name || 'SHOW';
    $('download-exe').textContent = 'Download ' + name + '.EXE';
  }

  // ---- preview and downloads --------------------------------------------------------------
  // The page lists the show's own titles, as `lanterna export --html` does.
  function pageOf(bytes, rootName) {
    return outputs.showPage(bytes, { title: show.title.trim() || rootName, fileName: rootName + '.EXE' });
  }

  async function play(which) {
    try {
      var made;
      if (which === 'all') {
        made = await makeShow();
      } else {
        await makeShow();
        var list = usable(), at = list.indexOf(selected());
        if (at < 0) return;
        var part = which === 'here' ? list.slice(at) : [list[at], list[(at + 1) % list.length]];
        setState('building', 'Making the preview\u2026');
        made = await buildOf(part, { endLast: which === 'change' });
        if (!made.result.ok) {
          setState('failed', 'The preview could not be made: see the messages.');
          return;
        }
        setState('built', 'Playing ' + (which === 'here' ? 'from slide ' + (at + 1) : 'the change from slide ' + (at + 1)) + '.');
      }
      if (!made) return;
      var html = await pageOf(made.result.bytes, made.result.rootName);
      $('preview-section').hidden = false;
      if (previewing) previewing.stop();
      previewing = outputs.preview($('preview'), html);
      // Once its frame is in the page.
      hook.preview = { which: which, script: made.script, bytes: made.result.bytes };
      $('preview-section').scrollIntoView({ block: 'nearest' });
    } catch (error) {
      failed(error);
    } finally {
      $('progress').hidden = true;
      updateButtons();
    }
  }

  function closePreview() {
    if (previewing) previewing.stop();
    previewing = null;
    $('preview').textContent = '';
    $('preview-section').hidden = true;
  }

  async function downloadShow(what) {
    try {
      var made = await makeShow();
      if (!made) return;
      var result = made.result;
      if (what === 'exe') {
        outputs.download(result.rootName + '.EXE', result.bytes, 'application/octet-stream');
      } else if (what === 'page') {
        var html = await pageOf(result.bytes, result.rootName);
        outputs.download(result.rootName + '.html', html, 'text/html');
      } else {
        var entries = [{ name: 'show.toml', bytes: new TextEncoder().encode(made.script) }];
        for (var k = 0; k < made.list.length; ++k) {
          var slide = made.list[k];
          var bytes = slide.png ? slide.png : new Uint8Array(await slide.source.arrayBuffer());
          entries.push({ name: made.names[k], bytes: bytes });
        }
        outputs.download(result.rootName + '.zip', outputs.zip(entries), 'application/zip');
      }
    } catch (error) {
      failed(error);
    }
  }

  // ---- opening a show -----------------------------------------------------------------------
  async function openShow(bytes, fileName) {
    setState('building', 'Opening ' + fileName + '\u2026');
    try {
      var opened = await engine.open(bytes, fileName);
      if (!opened.ok) {
        showNotes = [{ kind: 'error', text: 'error: ' + fileName + ' cannot be opened as a show: ' +
          String(opened.messages || '').trim() }];
        renderShowMessages();
        setState('failed', fileName + ' cannot be opened as a show.');
        return;
      }
      var script = parseScript(opened.script);
      // Into an empty studio the show opens as it is, its settings and
      // all; beside slides already there, its slides join them (each
      // carries its own duration and effects).
      var replacing = slides.length === 0;
      var top = script.top;
      if (replacing) {
        closePreview();
        show = newShow();
        if (top.name) show.name = String(top.name.value);
        else show.name = stem(fileName);
        if (top.title) show.title = String(top.title.value);
        ['duration', 'effect_in', 'effect_out', 'fit', 'dither'].forEach(function (key) {
          if (top[key]) show[key] = key === 'dither' && typeof top[key].value === 'boolean' ? (top[key].value ? 1 : 0) : top[key].value;
        });
        if (top.background) show.background = colourText(top.background.value);
        built = null;
        showNotes = [];
      }
      var added = opened.slides.map(function (picture, k) {
        var table = script.slides[k] || {};
        var settings = {}, extra = [];
        Object.keys(table).forEach(function (key) {
          var entry = table[key];
          if (key === 'image') return;
          if (key === 'background') settings.background = colourText(entry.value);
          else if (key === 'dither') settings.dither = typeof entry.value === 'boolean' ? (entry.value ? 1 : 0) : entry.value;
          else if (SLIDE_KEYS.indexOf(key) >= 0 || ['keep_palette', 'ends_show', 'flag'].indexOf(key) >= 0) settings[key] = entry.value;
          else extra.push({ key: key, raw: entry.raw });
        });
        return newSlide({ fileName: picture.fileName, source: picture.source, png: picture.png, settings: settings,
                          extra: extra });
      });
      slides = slides.concat(added);
      if (replacing && top.image_order) {
        show.imageOrder = { raw: top.image_order.raw, ids: added.map(function (s) { return s.id; }) };
      }
      if (!selectedId && slides.length) selectedId = slides[0].id;
      String(opened.messages || '').trim().split('\n').filter(Boolean).forEach(function (line) {
        showNotes.push({ kind: 'note', text: fileName + ': ' + line });
      });
      if (facts) showToPanel();
      changed();
      var count = added.length + (added.length === 1 ? ' slide' : ' slides');
      setState('ready', replacing ? 'Opened ' + fileName + ': ' + count + '.' : 'Added the ' + count + ' of ' + fileName + '.');
    } catch (error) {
      failed(error);
    }
  }

  // ---- the hook's view --------------------------------------------------------------------
  function current() {
    var list = usable();
    return {
      script: hook.script, bytes: hook.bytes, rootName: hook.rootName, title: show.title,
      slides: slides.map(function (slide) {
        return { name: slide.fileName, source: slide.source, settings: JSON.parse(JSON.stringify(slide.settings)),
                 number: list.indexOf(slide) + 1,
                 state: slide.thumbState === 'bad' || slide.leftOut || pastLimit(slide) ? 'left-out' : slide.thumbState,
                 messages: slide.builtNotes ? slide.buildNotes : slide.notes, hasPicture: !!(slide.builtThumb || slide.thumb) };
      }),
    };
  }

  // ---- wiring -------------------------------------------------------------------------------
  $('open').addEventListener('change', function (event) {
    hook.addFiles(event.target.files).catch(failed);
    event.target.value = '';
  });
  $('open-folder').addEventListener('change', function (event) {
    var files = Array.prototype.slice.call(event.target.files);
    var items = files.map(function (file) { return { file: file, path: file.webkitRelativePath || file.name }; });
    var tops = {};
    items.forEach(function (item) { if (item.path.indexOf('/') > 0) tops[item.path.split('/')[0]] = true; });
    nameFromFolder(Object.keys(tops));
    addPictures(items.map(function (item) {
      return { file: item.file, path: item.path.indexOf('/') > 0 ? item.path.slice(item.path.indexOf('/') + 1) : item.path };
    }), true).catch(failed);
    event.target.value = '';
  });
  $('open-show').addEventListener('change', function (event) {
    var file = event.target.files[0];
    event.target.value = '';
    if (file) file.arrayBuffer().then(function (buffer) { return openShow(new Uint8Array(buffer), file.name); }).catch(failed);
  });
  document.addEventListener('dragover', function (event) {
    if (!event.dataTransfer || Array.prototype.indexOf.call(event.dataTransfer.types || [], 'Files') < 0) return;
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function (event) {
    if (!event.relatedTarget) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', onDrop);
  $('build').addEventListener('click', function () { makeShow(); });
  // Starting again: the slides go, the show's settings stay.
  $('clear').addEventListener('click', function () {
    slides = [];
    selectedId = 0;
    showNotes = [];
    show.imageOrder = null;
    closePreview();
    changed();
  });
  $('play').addEventListener('click', function () { play('all'); });
  $('play-here').addEventListener('click', function () { play('here'); });
  $('play-change').addEventListener('click', function () { play('change'); });
  $('close-preview').addEventListener('click', closePreview);
  $('download-exe').addEventListener('click', function () { downloadShow('exe'); });
  $('download-page').addEventListener('click', function () { downloadShow('page'); });
  $('download-zip').addEventListener('click', function () { downloadShow('zip'); });
  wireShowSettings();
  wireSlideSettings();

  engine.ready.then(function (given) {
    facts = given;
    var d = given.defaults || {};
    defaults = {};
    Object.keys(FALLBACK_DEFAULTS).forEach(function (key) {
      defaults[key] = d[key] !== undefined ? d[key] : FALLBACK_DEFAULTS[key];
    });
    if (given.maxSlides) maxSlides = given.maxSlides;
    if (given.maxDuration) maxDuration = given.maxDuration;
    $('duration').max = $('s-duration').max = String(maxDuration);
    if (!slides.length) {
      var name = show.name;
      show = newShow();
      show.name = name;
    }
    fillSettings();
    changed();
    setState('ready', 'Add pictures to make a show.');
  }, function (error) {
    setState('error', 'The studio could not start: ' + String((error && error.message) || error));
  });
})();
