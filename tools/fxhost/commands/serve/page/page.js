// Live tuning page for `fxhost serve`: polls the rendered frame and the host
// state, builds one control per plugin parameter and posts changes back.
'use strict';

const STATE_INTERVAL_MS = 500;
const RETRY_MS = 500;
const THROTTLE_MS = 50;
const RECENT_EDIT_MS = 1000;

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------- helpers

function formatNumber(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '';
  return Number.isInteger(v) ? String(v) : String(Number(v.toPrecision(6)));
}

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, props);
  for (const child of children) node.append(child);
  return node;
}

function showMessage(text) { $('message').textContent = text; }
function clearMessage() { $('message').textContent = ''; }

function setConnected(ok) {
  const status = $('status');
  status.dataset.state = ok ? 'connected' : 'disconnected';
  status.textContent = ok ? 'connected' : 'disconnected';
}

// Posts JSON (or an already serialised body) and reports server errors in the
// message area. Returns true on success and triggers a state refresh.
async function post(path, body, { raw = false } = {}) {
  let res;
  try {
    res = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: raw ? body : JSON.stringify(body),
    });
  } catch {
    setConnected(false);
    showMessage(`Could not reach the server (${path}).`);
    return false;
  }
  if (!res.ok) {
    let text = `${res.status} ${res.statusText}`.trim();
    try {
      const data = JSON.parse(await res.text());
      if (data && typeof data.error === 'string') text = data.error;
    } catch { /* not JSON: keep the status line */ }
    showMessage(text);
    return false;
  }
  clearMessage();
  refreshState();
  return true;
}

// Sends values at most once per interval, with at most one request in flight,
// and always delivers the latest value last, so the final value of a drag
// reaches the server even when it arrives inside the throttle window.
function makeSender(send, interval = THROTTLE_MS) {
  let lastStart = -Infinity;
  let timer = null;
  let busy = false;
  let hasPending = false;
  let pending;

  async function pump() {
    timer = null;
    if (busy || !hasPending) return;
    const wait = lastStart + interval - performance.now();
    if (wait > 0) {
      timer = setTimeout(pump, wait);
      return;
    }
    const value = pending;
    hasPending = false;
    busy = true;
    lastStart = performance.now();
    try { await send(value); } finally {
      busy = false;
      pump();
    }
  }

  return (value) => {
    pending = value;
    hasPending = true;
    if (!timer) pump();
  };
}

// ---------------------------------------------------------------- frames

let frameCounter = 0;
let framesShown = 0;
let frameUrl = null;

function setAspect(w, h) {
  if (w > 0 && h > 0) $('frame').style.setProperty('--aspect', `${w} / ${h}`);
}

function showBlob(img, blob) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(blob);
    img.onload = () => {
      if (frameUrl) URL.revokeObjectURL(frameUrl);
      frameUrl = url;
      setAspect(img.naturalWidth, img.naturalHeight);
      framesShown += 1;
      document.body.dataset.frames = String(framesShown);
      resolve();
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('undecodable frame'));
    };
    img.src = url;
  });
}

// One request at a time: the next frame is asked for once the previous one is shown.
async function frameLoop() {
  const img = $('frame');
  for (;;) {
    try {
      frameCounter += 1;
      const res = await fetch(`/frame.png?n=${frameCounter}`, { cache: 'no-store' });
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      await showBlob(img, await res.blob());
    } catch {
      await new Promise((r) => setTimeout(r, RETRY_MS));
    }
  }
}

// ---------------------------------------------------------------- parameters

const controls = new Map(); // parameter name -> control record
let paramKey = null;
let playing = true;

function sendParam(name, value) {
  return post('/api/params', { values: { [name]: value } });
}

// A poll may overwrite a control unless the user is dragging it, or it has
// focus and was edited a moment ago. After a rejected change it is restored.
function mayUpdate(rec) {
  if (rec.dragging) return false;
  if (rec.restore) return true;
  const focused = rec.inputs.includes(document.activeElement);
  return !(focused && performance.now() - rec.changedAt < RECENT_EDIT_MS);
}

function rangeText(p) {
  return `${formatNumber(p.min)} – ${formatNumber(p.max)}`;
}

function buildSlider(p, rec, control) {
  const slider = el('input', { type: 'range', className: 'param-slider', id: `param-${p.index}` });
  const span = p.max - p.min;
  slider.min = String(p.min);
  slider.max = String(p.max);
  slider.step = span > 0 ? String(span / 1000) : 'any';
  const number = el('input', { type: 'number', className: 'param-number', step: 'any' });
  number.setAttribute('aria-label', `${p.display_name || p.name} value`);

  const send = makeSender((v) => sendParam(p.name, v).then((ok) => {
    if (!ok) rec.restore = true;
    return ok;
  }));
  const touched = () => { rec.changedAt = performance.now(); rec.restore = false; };

  slider.addEventListener('pointerdown', () => { rec.dragging = true; });
  slider.addEventListener('input', () => {
    touched();
    number.value = formatNumber(Number(slider.value));
    send(Number(slider.value));
  });
  slider.addEventListener('change', () => { rec.dragging = false; });
  number.addEventListener('input', () => { touched(); rec.editing = true; });
  number.addEventListener('change', () => {
    rec.editing = false;
    const v = Number(number.value);
    if (number.value.trim() === '' || !Number.isFinite(v)) return;
    touched();
    slider.value = String(v);
    send(v);
  });
  number.addEventListener('blur', () => { rec.editing = false; });

  rec.inputs = [slider, number];
  rec.apply = (q) => {
    if (typeof q.value !== 'number') return;
    slider.value = String(q.value);
    if (!(rec.editing && document.activeElement === number) || rec.restore) {
      number.value = formatNumber(q.value);
    }
  };
  control.append(slider, number);
  return slider;
}

function buildSelect(p, rec, control) {
  const select = el('select', { className: 'param-select', id: `param-${p.index}` });
  for (const e of p.elements) select.append(el('option', { value: e.name, textContent: e.name }));
  const send = makeSender((v) => sendParam(p.name, v).then((ok) => {
    if (!ok) rec.restore = true;
    return ok;
  }));
  select.addEventListener('change', () => {
    rec.changedAt = performance.now();
    rec.restore = false;
    send(select.value);
  });
  rec.inputs = [select];
  rec.apply = (q) => {
    select.value = q.value_text;
    if (select.value !== q.value_text) {
      const match = (q.elements || []).find((e) => e.value === q.value);
      if (match) select.value = match.name;
    }
  };
  control.append(select);
  return select;
}

function buildReadonly(rec, control) {
  const text = el('span', { className: 'param-readonly' });
  rec.inputs = [];
  rec.apply = (q) => { text.textContent = q.value_text ?? String(q.value ?? ''); };
  control.append(text);
  return null;
}

function buildParam(p) {
  const rec = { dragging: false, editing: false, restore: false, changedAt: 0, inputs: [], apply: () => {} };
  const row = el('div', { className: 'param' });
  row.dataset.param = p.name;
  const label = el('label', { className: 'param-label', textContent: p.display_name || p.name });
  label.title = p.name;
  const control = el('div', { className: 'param-control' });
  const numeric = typeof p.min === 'number' && typeof p.max === 'number';

  let focusable;
  if (p.kind === 'text' || p.kind === 'file') {
    focusable = buildReadonly(rec, control);
  } else if (p.kind === 'option' && Array.isArray(p.elements)) {
    focusable = buildSelect(p, rec, control);
  } else if (numeric) {
    focusable = buildSlider(p, rec, control);
  } else {
    focusable = buildReadonly(rec, control);
  }
  if (focusable) label.htmlFor = focusable.id;

  row.append(label);
  // A slider's row shows its range; an option's menu shows its elements instead.
  if (numeric && focusable && p.kind !== 'option') {
    row.append(el('small', { className: 'param-range', textContent: rangeText(p) }));
  }
  row.append(control);
  rec.row = row;
  rec.apply(p);
  return rec;
}

// The plugin's groups, in the order their first parameter comes; parameters
// without a group stand first, outside any box. A group may gather
// parameters that are not next to each other in the plugin's table.
function groupBoxes(params, box) {
  const boxes = new Map();
  for (const p of params) {
    const name = p.group || '';
    if (boxes.has(name)) continue;
    if (name === '') {
      boxes.set(name, box);
      continue;
    }
    const set = el('fieldset', { className: 'param-group' });
    set.dataset.group = name;
    set.append(el('legend', { textContent: name }));
    boxes.set(name, set);
  }
  for (const [name, set] of boxes) if (name !== '') box.append(set);
  return boxes;
}

// Hidden parameters (the plugin says they do nothing now) leave the page;
// a group whose every parameter is hidden goes with them.
function showVisibility(params) {
  for (const p of params) {
    const rec = controls.get(p.name);
    if (rec) rec.row.hidden = p.visible === false;
  }
  for (const set of document.querySelectorAll('#params .param-group')) {
    set.hidden = ![...set.querySelectorAll('.param')].some((row) => !row.hidden);
  }
}

function updateParams(params) {
  const key = params.map((p) => `${p.name}\t${p.group || ''}`).join('\n');
  if (key !== paramKey) {
    paramKey = key;
    controls.clear();
    const box = $('params');
    box.replaceChildren();
    const boxes = groupBoxes(params, box);
    const loose = [];
    params.forEach((p, i) => {
      const rec = buildParam({ ...p, index: p.index ?? i });
      controls.set(p.name, rec);
      if (p.group) boxes.get(p.group).append(rec.row);
      else loose.push(rec.row);
    });
    box.prepend(...loose);
    if (params.length === 0) box.append(el('p', { className: 'hint', textContent: 'No parameters.' }));
    showVisibility(params);
    document.body.dataset.ready = '1';
    return;
  }
  for (const p of params) {
    const rec = controls.get(p.name);
    if (!rec || !mayUpdate(rec)) continue;
    rec.apply(p);
    rec.restore = false;
  }
  showVisibility(params);
}

// Sliders lose the pointer outside their box; end every drag on release.
window.addEventListener('pointerup', () => { for (const rec of controls.values()) rec.dragging = false; });
window.addEventListener('pointercancel', () => { for (const rec of controls.values()) rec.dragging = false; });

// ---------------------------------------------------------------- transport

const scrub = { dragging: false, changedAt: 0 };

function setPlayButton(isPlaying) {
  playing = isPlaying;
  $('play').textContent = isPlaying ? 'Pause' : 'Play';
}

function showTime(t) { $('time-readout').textContent = `${t.toFixed(2)} s`; }

function setupTransport() {
  $('play').addEventListener('click', async () => {
    const want = !playing;
    if (await post('/api/play', { playing: want })) setPlayButton(want);
  });

  const time = $('time');
  const seek = makeSender((t) => post('/api/seek', { time: t }));
  time.addEventListener('pointerdown', () => { scrub.dragging = true; });
  time.addEventListener('input', () => {
    scrub.changedAt = performance.now();
    showTime(Number(time.value));
    seek(Number(time.value));
  });
  time.addEventListener('change', () => { scrub.dragging = false; });
  window.addEventListener('pointerup', () => { scrub.dragging = false; });
  window.addEventListener('pointercancel', () => { scrub.dragging = false; });
}

function updateTransport(state) {
  if (typeof state.playing === 'boolean') setPlayButton(state.playing);
  const time = $('time');
  const recent = document.activeElement === time && performance.now() - scrub.changedAt < RECENT_EDIT_MS;
  if (typeof state.time === 'number' && !scrub.dragging && !recent) {
    time.value = String(state.time);
    showTime(state.time);
  }
}

// ---------------------------------------------------------------- figures

function updateFigures(state) {
  const fps = typeof state.fps === 'number' ? `${state.fps.toFixed(1)} fps` : '– fps';
  const target = state.fps_target == null ? '(as fast as it can)' : `(target ${formatNumber(state.fps_target)})`;
  $('fps').textContent = `${fps} ${target}`;
  $('frame-ms').textContent = typeof state.frame_ms === 'number' ? `${state.frame_ms.toFixed(1)} ms` : '– ms';

  const table = $('passes');
  const passes = state.pass_times;
  if (passes && typeof passes === 'object') {
    const rows = Object.entries(passes).map(([name, ms]) => el('tr', {},
      el('td', { textContent: name }),
      el('td', { textContent: typeof ms === 'number' ? `${ms.toFixed(2)} ms` : String(ms) })));
    table.tBodies[0].replaceChildren(...rows);
    table.hidden = false;
  } else {
    table.hidden = true;
  }
}

function updateSize(state) {
  if (!state.size) return;
  for (const dim of ['width', 'height']) {
    const field = $(dim);
    if (document.activeElement !== field && typeof state.size[dim] === 'number') {
      field.value = String(state.size[dim]);
    }
  }
  if (!frameUrl) setAspect(state.size.width, state.size.height);
}

function updateCommand(state) {
  const box = $('command');
  const text = typeof state.command === 'string' ? state.command : '';
  if (box.value !== text) box.value = text;
}

// ---------------------------------------------------------------- state polling

let stateBusy = false;
let stateAgain = false;

function applyState(state) {
  const name = state.plugin && state.plugin.name;
  const title = name ? `fxhost serve — ${name}` : 'fxhost serve';
  document.title = title;
  $('title').textContent = title;
  if (Array.isArray(state.parameters)) updateParams(state.parameters);
  updateTransport(state);
  updateFigures(state);
  updateSize(state);
  updateCommand(state);
}

// Fetches the state now; a request made while one is running is folded into
// a single follow-up fetch.
async function refreshState() {
  if (stateBusy) { stateAgain = true; return; }
  stateBusy = true;
  try {
    const res = await fetch('/api/state', { cache: 'no-store' });
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    const state = await res.json();
    setConnected(true);
    applyState(state);
  } catch {
    setConnected(false);
  } finally {
    stateBusy = false;
    if (stateAgain) { stateAgain = false; refreshState(); }
  }
}

// ---------------------------------------------------------------- settings

function setupSettings() {
  const frame = $('frame');
  $('background').addEventListener('change', (ev) => {
    frame.classList.remove('bg-checkerboard', 'bg-black', 'bg-grey', 'bg-white');
    frame.classList.add(`bg-${ev.target.value}`);
  });

  const applySize = () => {
    const w = Number($('width').value);
    const h = Number($('height').value);
    if (!Number.isInteger(w) || !Number.isInteger(h) || w < 1 || h < 1) {
      showMessage('Width and height must be positive whole numbers.');
      return;
    }
    post('/api/size', { width: w, height: h });
  };
  $('apply-size').addEventListener('click', applySize);
  for (const id of ['width', 'height']) {
    $(id).addEventListener('keydown', (ev) => { if (ev.key === 'Enter') applySize(); });
  }

  $('copy-command').addEventListener('click', async () => {
    const box = $('command');
    const button = $('copy-command');
    try {
      await navigator.clipboard.writeText(box.value);
      button.textContent = 'Copied';
      setTimeout(() => { button.textContent = 'Copy'; }, 1200);
    } catch {
      // No clipboard access (e.g. insecure context): leave the text selected.
      box.focus();
      box.select();
    }
  });

  const load = $('load-preset');
  load.addEventListener('change', async () => {
    const file = load.files && load.files[0];
    if (!file) return;
    try {
      await post('/api/preset', await file.text(), { raw: true });
    } catch {
      showMessage(`Could not read ${file.name}.`);
    } finally {
      load.value = ''; // allow loading the same file again
    }
  });
}

// ---------------------------------------------------------------- start

function start() {
  document.body.dataset.frames = '0';
  setupTransport();
  setupSettings();
  refreshState();
  setInterval(refreshState, STATE_INTERVAL_MS);
  frameLoop();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start);
} else {
  start();
}
