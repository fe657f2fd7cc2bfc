// Reads a run's Flink CDC pipeline definitions with an independent YAML
// 1.2 parser (the npm package yaml) and checks them against the catalog,
// the configuration and the run's Flink SQL jobs:
//
//   node check_pipeline.js RESULT_DIR CONF CATALOG_JSON [PLACEHOLDER]
//
// CATALOG_JSON lists every table and view of the server as
// [database, schema, table, table_type], a PostgreSQL table followed by
// [parent schema, parent table] when it is a partition (else null),
// whether it is partitioned and whether unlogged. A partition whose
// partitioned table above it the same rule selects belongs to that table:
// the change log names the partitions that hold rows, never the
// partitioned table, and nothing of an unlogged table. Checked: one file per rule that
// selects a table; the source's run options; `tables`, read as the
// pipeline sources read it (split at unescaped commas and dots, each part
// a case-insensitive regular expression matched whole), matches exactly
// the tables the rule selects among every table of the catalog (of its
// database, for PostgreSQL); each selected table reaches, through the
// routes or under its own name, the sink table of its Flink SQL job; the
// rule's flink.cdc.* and flink.corvane.* entries; the pipeline settings.
// Prints each failure and exits 1 when there is one.
'use strict';
const fs = require('fs');
const path = require('path');
const YAML = require(path.join(__dirname, '../servers/npm/node_modules/yaml'));

const [resultDir, confPath, catalogPath, placeholder] = process.argv.slice(2);
let failures = 0;
function fail(message) {
  console.log('FAIL: ' + message);
  failures++;
}
function expectEqual(what, got, want) {
  if (JSON.stringify(got) !== JSON.stringify(want))
    fail(`${what}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
}

// The INI file as the fixtures write it: sections, "key = value" lines.
function readIni(text) {
  const sections = new Map();
  let current = null;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#') || line.startsWith(';')) continue;
    const header = /^\[(.*)\]$/.exec(line);
    if (header) {
      current = new Map();
      sections.set(header[1], current);
      continue;
    }
    const at = line.search(/[=:]/);
    current.set(line.slice(0, at).trim(), line.slice(at + 1).trim());
  }
  return sections;
}

// Splits at the separator where no backslash escapes it, trims each part
// and drops empty ones, as the pipeline's tokenizers do.
function splitEscaped(text, separator) {
  const parts = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\\') {
      if (i + 1 >= text.length) throw new Error('unterminated escape in ' + text);
      i++;
    } else if (text[i] === separator) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts.map((p) => p.trim().split('\\' + separator).join(separator)).filter((p) => p !== '');
}

// A part is itself a comma-separated list of patterns matched whole,
// ignoring case.
function partMatcher(part) {
  const patterns = splitEscaped(part, ',').map((p) => new RegExp('^(?:' + p + ')$', 'i'));
  return (text) => patterns.some((p) => p.test(text));
}

// The selectors of a `tables` or `source-table` option; a table id is
// [namespace or null, schema, table], matched as the pipeline matches it.
function selectors(option) {
  return splitEscaped(option, ',').map((entry) => {
    const parts = splitEscaped(entry, '.');
    if (parts.length < 1 || parts.length > 3) throw new Error('invalid selector ' + entry);
    const m = parts.map(partMatcher);
    const [ns, schema, table] = parts.length === 3 ? m : parts.length === 2 ? [null, ...m] : [null, null, m[0]];
    return (id) => {
      const [idNs, idSchema, idTable] = id;
      const ok = (pred, text) => pred !== null && pred(text);
      if (!idNs) {
        if (!idSchema) return ok(table, idTable);
        return ok(schema, idSchema) && ok(table, idTable);
      }
      return ok(ns, idNs) && ok(schema, idSchema) && ok(table, idTable);
    };
  });
}
const matchesAny = (sels, id) => sels.some((s) => s(id));

// Rule selection as the program's configuration describes it: patterns
// found anywhere in the name, the last matching rule wins.
const conf = readIni(fs.readFileSync(confPath, 'utf8'));
const db = conf.get('db');
const kind = db.get('type');
const withSchema = kind === 'pgsql';
const rules = [...conf.keys()].filter((s) => s.startsWith('table-rule.')).map((s) => ({
  seq: s.slice('table-rule.'.length),
  section: conf.get(s),
}));
const catalog = JSON.parse(fs.readFileSync(catalogPath, 'utf8'));
const readable = (t) => t[3] === 'BASE TABLE' || t[3] === 'SYSTEM VERSIONED';
const selected = new Map(rules.map((r) => [r.seq, []]));
for (const t of catalog.filter(readable)) {
  for (let i = rules.length - 1; i >= 0; i--) {
    const s = rules[i].section;
    const found = (key, text) => new RegExp(s.get(key) || '.*').test(text);
    if (found('database', t[0]) && (!withSchema || found('schema', t[1])) && found('table', t[2])) {
      selected.get(rules[i].seq).push(t);
      break;
    }
  }
}

// What each rule's pipeline reads: a partitioned table is read through its
// logged partitions that are not partitioned themselves, a partition goes
// with a partitioned table above it that its rule selects, and an unlogged
// table is not read.
{
  const byName = new Map(catalog.map((t) => [JSON.stringify([t[0], t[1], t[2]]), t]));
  const parentOf = (t) => (t[4] ? byName.get(JSON.stringify([t[0], ...t[4]])) : undefined);
  const ruleOf = new Map();
  for (const [seq, tables] of selected) for (const t of tables) ruleOf.set(t, seq);
  for (const [seq, tables] of selected) {
    const read = [];
    for (const t of tables) {
      let folded = false;
      for (let p = parentOf(t); p; p = parentOf(p)) if (ruleOf.get(p) === seq) folded = true;
      if (folded) continue;
      if (!t[5]) {
        if (!t[6]) read.push(t);
        continue;
      }
      const below = (leaf) => {
        for (let p = parentOf(leaf); p; p = parentOf(p)) if (p === t) return true;
        return false;
      };
      for (const leaf of catalog) if (!leaf[5] && !leaf[6] && below(leaf)) read.push(leaf);
    }
    selected.set(seq, read);
  }
}

// The Flink SQL jobs of a rule: each source table's names and its sink.
function flinkJobs(seq) {
  const text = fs.readFileSync(path.join(resultDir, `flink-create.${seq}.sql`), 'utf8');
  const options = (statement) => {
    const out = {};
    for (const m of statement.matchAll(/^  '((?:[^']|'')*)' = '((?:[^']|'')*)',?$/gm))
      out[m[1].replace(/''/g, "'")] = m[2].replace(/''/g, "'");
    return out;
  };
  const statements = text.split(';\n\n');
  const jobs = [];
  for (let i = 0; i < statements.length; i++) {
    if (!/_src` \(\n/.test(statements[i])) continue;
    const source = options(statements[i]);
    const sink = options(statements[i + 1]);
    jobs.push({source, sink: [sink['database-name'], sink['table-name']]});
  }
  return jobs;
}
function jobOf(jobs, t) {
  const names = (job) => [job.source['database-name'], withSchema ? job.source['schema-name'] : null,
                          job.source['table-name']];
  const parts = (job) => names(job).map((n, i) => [n, t[i]]).filter(([n]) => n !== null);
  const literal = jobs.filter((job) => parts(job).every(([n, v]) => n === v));
  if (literal.length) return literal;
  return jobs.filter((job) => parts(job).every(([n, v]) => new RegExp('^(?:' + n + ')$').test(v)));
}

const files = fs.readdirSync(resultDir).filter((f) => f.startsWith('flink-pipeline'));
const slots = new Set();
for (const rule of rules) {
  const tables = selected.get(rule.seq);
  const file = `flink-pipeline.${rule.seq}.yaml`;
  if (tables.length === 0) {
    if (files.includes(file)) fail(`${file}: written for a rule that selects nothing`);
    continue;
  }
  if (!files.includes(file)) {
    fail(`${file}: missing`);
    continue;
  }
  const text = fs.readFileSync(path.join(resultDir, file), 'utf8');
  const doc = YAML.parseDocument(text, {version: '1.2', uniqueKeys: true, strict: true});
  if (doc.errors.length || doc.warnings.length) {
    fail(`${file}: ${[...doc.errors, ...doc.warnings].map((e) => e.message).join('; ')}`);
    continue;
  }
  const p = doc.toJS();
  const cdc = new Map([...rule.section].filter(([k]) => k.startsWith('flink.cdc.'))
                        .map(([k, v]) => [k.slice('flink.cdc.'.length), v]));
  const corvane = Object.fromEntries([...rule.section].filter(([k]) => k.startsWith('flink.corvane.'))
                                       .map(([k, v]) => [k.slice('flink.corvane.'.length), v]));
  const parallelism = Number(rule.section.get('pipeline_parallelism') || 1);

  // The source: the run's server and login, the rule's options.
  expectEqual(`${file}: source.type`, p.source.type, withSchema ? 'postgres' : 'mysql');
  expectEqual(`${file}: source.hostname`, p.source.hostname, db.get('host'));
  expectEqual(`${file}: source.port`, p.source.port, Number(db.get('port')));
  expectEqual(`${file}: source.username`, p.source.username, db.get('user'));
  expectEqual(`${file}: source.password`, p.source.password,
              placeholder ? '${' + placeholder + '}' : db.get('password'));
  for (const [key, value] of cdc) {
    if (['type', 'hostname', 'port', 'username', 'password', 'tables'].includes(key)) continue;
    if (key === 'server-id' && !withSchema && /^\d+$/.test(value) && Number(value) > 0) {
      const first = Number(value);
      expectEqual(`${file}: server-id`, p.source['server-id'],
                  parallelism === 1 ? String(first) : `${first}-${first + parallelism - 1}`);
      continue;
    }
    expectEqual(`${file}: source option ${key}`, p.source[key], value);
  }
  if (!cdc.has('server-id') && 'server-id' in p.source) fail(`${file}: a server-id the rule did not give`);
  if (withSchema) {
    const slot = p.source['slot.name'];
    if (!cdc.has('slot.name') && !/^[a-z0-9_]{1,63}$/.test(slot)) fail(`${file}: slot name ${slot}`);
    if (slots.has(slot)) fail(`${file}: slot ${slot} shared with another rule`);
    slots.add(slot);
    expectEqual(`${file}: decoding.plugin.name`, p.source['decoding.plugin.name'],
                cdc.get('decoding.plugin.name') || 'pgoutput');
  }

  // `tables` against every table of the catalog the source can see.
  const sels = selectors(p.source.tables);
  const database = withSchema ? splitEscaped(splitEscaped(p.source.tables, ',')[0], '.')[0] : null;
  const id = (t) => (withSchema ? [null, t[1], t[2]] : [null, t[0], t[2]]);
  const key = (t) => JSON.stringify(t.slice(0, 3));
  const want = new Set(tables.map(key));
  const visible = catalog.filter((t) => !withSchema || t[0] === database);
  const got = new Set(visible.filter((t) => matchesAny(sels, id(t))).map(key));
  for (const k of want) if (!got.has(k)) fail(`${file}: tables does not match selected ${k}`);
  for (const k of got) if (!want.has(k)) fail(`${file}: tables matches unselected ${k}`);
  if (withSchema && tables.some((t) => t[0] !== database))
    fail(`${file}: tables names database ${database}, the rule selects in others`);

  // Every selected table's sink is its Flink SQL job's.
  const routes = (p.route || []).map((r) => ({sels: selectors(r['source-table']), sink: r['sink-table']}));
  const jobs = flinkJobs(rule.seq);
  for (const t of tables) {
    const matching = routes.filter((r) => matchesAny(r.sels, id(t)));
    if (matching.length > 1) fail(`${file}: ${key(t)} matches ${matching.length} routes`);
    let sink = id(t).slice(1);
    if (matching.length) {
      sink = matching[0].sink.split('.');
      if (sink.length !== 2) fail(`${file}: sink-table ${matching[0].sink} is not database.table`);
    }
    const job = jobOf(jobs, t);
    if (job.length !== 1) {
      fail(`${file}: ${key(t)} is read by ${job.length} Flink SQL jobs`);
      continue;
    }
    expectEqual(`${file}: sink of ${key(t)}`, sink, job[0].sink);
  }
  for (const r of routes)
    if (!tables.some((t) => matchesAny(r.sels, id(t)))) fail(`${file}: a route for no selected table`);

  expectEqual(`${file}: sink`, p.sink, {type: 'corvane', ...corvane});
  if (typeof p.pipeline.name !== 'string' || !p.pipeline.name.includes(`table-rule.${rule.seq}`))
    fail(`${file}: pipeline name ${p.pipeline.name}`);
  expectEqual(`${file}: parallelism`, p.pipeline.parallelism, parallelism);
  expectEqual(`${file}: schema.change.behavior`, p.pipeline['schema.change.behavior'], 'lenient');
  expectEqual(`${file}: sections`, Object.keys(p).sort(),
              routes.length ? ['pipeline', 'route', 'sink', 'source'] : ['pipeline', 'sink', 'source']);
}
for (const f of files)
  if (!rules.some((r) => f === `flink-pipeline.${r.seq}.yaml`)) fail(`${f}: no rule of that name`);
if (failures) process.exit(1);
console.log(`ok: ${files.length} pipelines`);
