// Runs one statement through tedious and prints what came back as JSON:
//
//   TDS_PASSWORD=... node tds_query.js PORT USER DATABASE STATEMENT [TIMEOUT_MS]
//
// On success prints {"columns": [names], "rows": [[values]]} and exits 0;
// on a failed login or statement prints {"error": {code, number, class,
// message}} and exits 1. tedious hands bigint values over as strings.
'use strict';
const { Connection, Request } = require('tedious');

const [port, userName, database, statement, timeout] = process.argv.slice(2);
if (!statement) {
  console.error('usage: node tds_query.js PORT USER DATABASE STATEMENT [TIMEOUT_MS]');
  process.exit(64);
}

function fail(err) {
  const out = { code: err.code ?? null, number: err.number ?? null, class: err.class ?? null, message: err.message };
  console.log(JSON.stringify({ error: out }));
  process.exit(1);
}

const connection = new Connection({
  server: '127.0.0.1',
  authentication: { type: 'default', options: { userName, password: process.env.TDS_PASSWORD ?? '' } },
  options: {
    port: Number(port),
    database,
    encrypt: false,
    trustServerCertificate: true,
    tdsVersion: '7_4',
    connectTimeout: 15000,
    requestTimeout: Number(timeout ?? 15000),
    // tedious would retry a login refused with 4060 three times; once is
    // what the test wants to see.
    maxRetriesOnTransientErrors: 0,
    cancelTimeout: 1000,
  },
});
// A connection the server cuts fails here rather than in the request.
connection.on('error', fail);

connection.connect((err) => {
  if (err) fail(err);
  let columns = [];
  const rows = [];
  // A plain batch, not sp_executesql: the way db-lib sends statements too.
  const request = new Request(statement, (err) => {
    if (err) fail(err);
    console.log(JSON.stringify({ columns, rows }));
    connection.close();
  });
  request.on('columnMetadata', (meta) => { columns = meta.map((c) => c.colName); });
  request.on('row', (row) => { rows.push(row.map((c) => c.value)); });
  connection.execSqlBatch(request);
});
