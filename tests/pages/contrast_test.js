// The main page's colours in each of its themes, read from its style sheets: every text colour
// against the background it is drawn on has the WCAG contrast ratio of body text (4.5:1; 3:1
// for large text), and the borders that outline buttons and fields 3:1 against the panels
// they stand on. Lists every pair that falls short.
'use strict';
const fs = require('fs');
const path = require('path');
const pages = path.resolve(process.argv[2]);

// The sheets in the order index.html links them.
const index = fs.readFileSync(path.join(pages, 'index.html'), 'utf8');
const sheets = [...index.matchAll(/<link rel="stylesheet" href="([^"]+)">/g)].map(m => m[1]);
if (!sheets.includes('main.css')) throw new Error('index.html links no main.css');

// Rules as [selector, {property: value}], at-rule blocks (keyframes) left out.
function rules(css, file) {
  const found = [];
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/@[a-z-]+[^{]*\{(?:[^{}]*\{[^}]*\})*[^}]*\}/g, '');
  for (const m of text.matchAll(/([^{}]+)\{([^}]*)\}/g)) {
    const declarations = {};
    for (const part of m[2].split(';')) {
      const colon = part.indexOf(':');
      if (colon > 0) declarations[part.slice(0, colon).trim()] = part.slice(colon + 1).replace(/!important/, '').trim();
    }
    for (const selector of m[1].split(',')) found.push({selector: selector.trim().replace(/\s+/g, ' '), declarations, file});
  }
  return found;
}
const all = sheets.flatMap(file => rules(fs.readFileSync(path.join(pages, file), 'utf8'), file));

// The themes: the variables of body.theme-dark (and its blue accent) and body.theme-light.
function variables(selector) {
  const table = {};
  for (const rule of all)
    if (rule.selector === selector)
      for (const [name, value] of Object.entries(rule.declarations)) if (name.startsWith('--')) table[name] = value;
  return table;
}
const dark = variables('body.theme-dark');
const themes = {
  dark,
  'dark blue': Object.assign({}, dark, variables('body.theme-dark.accent-blue')),
  light: variables('body.theme-light')
};
for (const [name, table] of Object.entries(themes))
  if (!table['--text'] || !table['--panel'] || !table['--bar']) throw new Error(`the ${name} theme lacks its colours`);

// A colour of a value in a theme as [r, g, b, a]; null for none (transparent, a gradient).
function colour(value, theme) {
  if (!value) return null;
  const v = value.trim().replace(/var\((--[\w-]+)(?:,\s*([^)]*))?\)/g, (_, name, fallback) => theme[name] || fallback || '');
  let m = /#([0-9a-f]{6}|[0-9a-f]{3})\b/i.exec(v);
  if (m && m.index === 0) {
    const hex = m[1].length === 3 ? m[1].replace(/./g, c => c + c) : m[1];
    return [0, 2, 4].map(i => parseInt(hex.slice(i, i + 2), 16)).concat(1);
  }
  m = /^rgba?\(\s*(\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\s*\)/.exec(v);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
  if (/^(#fff|white)\b/.test(v)) return [255, 255, 255, 1];
  return null;
}
// The first colour of a background value ("var(--field) linear-gradient(...)" is the field's).
function backgroundOf(declarations, theme) {
  const value = declarations['background-color'] || declarations.background;
  if (!value) return undefined;
  if (/^(none|transparent)\b/.test(value) || /^linear-gradient/.test(value)) return null;
  return colour(value.split(/\s+(?![^(]*\))/)[0], theme);
}
function over(top, bottom) {
  const a = top[3];
  return [0, 1, 2].map(i => Math.round(top[i] * a + bottom[i] * (1 - a))).concat(1);
}
function luminance(c) {
  const channel = v => (v /= 255) <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
}
function ratio(a, b) {
  const x = luminance(a), y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}
function css(c) { return `rgb(${c.slice(0, 3).join(', ')})`; }

// What the page's texts stand on when their rule paints no background: a panel over the 3D
// view (translucent, over the view in the theme's own ground) or the bar, the dialogs and the
// notes, or the background of an enclosing rule that paints one.
function surfaces(theme) {
  const bar = colour(theme['--bar'], theme);
  return [over(colour(theme['--panel'], theme), bar), bar];
}
function enclosing(selector, theme) {
  const parts = selector.split(/\s*[ >]\s*/);
  for (let i = parts.length - 2; i >= 0; --i) {
    const outer = parts.slice(0, i + 1).join(' ');
    for (const rule of all) {
      if (rule.selector !== outer) continue;
      const background = backgroundOf(rule.declarations, theme);
      if (background) return [over(background, surfaces(theme)[1])];
    }
  }
  return surfaces(theme);
}
// A disabled control is exempt, and so are the columns while the program is busy (body.locked
// fades them as inactive) and a block idle with its controls disabled (.idle); large text is
// 24px, or 18.66px bold.
const inactive = /(^|[^(]):disabled|\[disabled\]|body\.locked|\.idle\b/;
// Parts that hold no text: the scroll bars and the shade behind a notice.
const textless = /::-webkit-scrollbar|^#notice-shade\b/;
function large(declarations) {
  const size = parseFloat(declarations['font-size'] || (/(\d+(?:\.\d+)?)px/.exec(declarations.font || '') || [])[1]);
  return size >= 24 || size >= 18.66 && /bold|[6-9]00/.test(declarations['font-weight'] || '');
}
// The text colour a rule paints with, or the page's own text when it only paints a background
// (the colour is inherited) or only fades its text.
function textOf(declarations, theme) {
  let text = colour(declarations.color, theme);
  if (!text && (declarations.color === undefined || /inherit/.test(declarations.color))) text = colour('var(--text)', theme);
  const opacity = parseFloat(declarations.opacity);
  if (text && opacity < 1) text = text.slice(0, 3).concat(text[3] * opacity);
  return text;
}
const base = new Set(['body.theme-dark', 'body.theme-dark.accent-blue', 'body.theme-light']);

const problems = [];
let checked = 0;
for (const [name, theme] of Object.entries(themes)) {
  for (const rule of all) {
    const d = rule.declarations, where = `${name} theme, ${rule.file} "${rule.selector}"`;
    if (base.has(rule.selector) || inactive.test(rule.selector) || textless.test(rule.selector)) continue;
    const own = backgroundOf(d, theme);
    const paintsText = d.color !== undefined || own || parseFloat(d.opacity) < 1;
    if (paintsText && !/^(currentColor|transparent)$/.test(d.color || '')) {
      const text = textOf(d, theme);
      if (!text && d.color !== undefined && !/^currentColor|inherit/.test(d.color)) {
        problems.push(`${where}: the colour ${d.color} cannot be read`);
        continue;
      }
      const grounds = own ? enclosing(rule.selector + ' x', theme).map(g => over(own, g)) : enclosing(rule.selector, theme);
      const least = large(d) ? 3 : 4.5;
      for (const ground of grounds) {
        const shown = over(text, ground);
        const r = ratio(shown, ground);
        ++checked;
        if (r < least) problems.push(`${where}: text ${css(shown)} on ${css(ground)} is ${r.toFixed(2)}:1, below ${least}:1`);
      }
    }
    // The outline of buttons, fields and choices against what they stand on.
    const border = d['border-color'] || (/solid\s+(.+)$/.exec(d.border || '') || [])[1];
    if (border && /^(button|input|select)\b/.test(rule.selector.split(' ').pop()) && !/^(none|transparent)/.test(border)) {
      const edge = colour(border, theme);
      if (!edge) continue;
      for (const ground of enclosing(rule.selector, theme)) {
        const r = ratio(over(edge, ground), ground);
        ++checked;
        if (r < 3) problems.push(`${where}: border ${css(edge)} on ${css(ground)} is ${r.toFixed(2)}:1, below 3:1`);
      }
    }
  }
}
if (checked < 50) problems.push(`only ${checked} colour pairs found: the sheets were not read`);
if (problems.length) {
  console.error('colours too faint:\n  ' + problems.join('\n  '));
  process.exit(1);
}
console.log(`${checked} colour pairs of ${Object.keys(themes).length} themes readable`);
