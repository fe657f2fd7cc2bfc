// Runs one statement through the npm package hive-driver and prints what
// came back as JSON:
//
//   HIVE_PASSWORD=... node hive_query.js MODE PORT USER STATEMENT
//
// MODE is nosasl (binary, no SASL), plain (binary, SASL PLAIN) or http
// (HTTP with Basic). On success prints {"columns": [names], "rows":
// [[values]]} and exits 0; on failure prints {"error": message} and exits 1.
'use strict';
const hive = require('hive-driver');

const [mode, port, username, statement] = process.argv.slice(2);
if (!statement) {
  console.error('usage: node hive_query.js MODE PORT USER STATEMENT');
  process.exit(64);
}
const password = process.env.HIVE_PASSWORD ?? '';

function fail(error) {
  console.log(JSON.stringify({ error: String(error && error.message ? error.message : error) }));
  process.exit(1);
}

const { TCLIService, TCLIService_types } = hive.thrift;
const client = new hive.HiveClient(TCLIService, TCLIService_types);
const utils = new hive.HiveUtils(TCLIService_types);
client.on('error', fail);

const connections = {
  nosasl: () => [new hive.connections.TcpConnection(), new hive.auth.NoSaslAuthentication()],
  plain: () => [new hive.connections.TcpConnection(),
    new hive.auth.PlainTcpAuthentication({ username, password })],
  http: () => [new hive.connections.HttpConnection(),
    new hive.auth.PlainHttpAuthentication({ username, password })],
};
if (!connections[mode]) fail(`unknown mode ${mode}`);
const [connection, authentication] = connections[mode]();
const options = mode === 'http' ? { path: '/cliservice' } : {};

(async () => {
  await client.connect({ host: '127.0.0.1', port: Number(port), options }, connection, authentication);
  const session = await client.openSession({
    client_protocol: TCLIService_types.TProtocolVersion.HIVE_CLI_SERVICE_PROTOCOL_V10,
  });
  const operation = await session.executeStatement(statement, { runAsync: true });
  await utils.waitUntilReady(operation, false, () => {});
  await utils.fetchAll(operation);
  const schema = operation.getSchema();
  const rows = utils.getResult(operation).getValue();
  await operation.close();
  await session.close();
  await client.close();
  const columns = schema.columns.map((c) => c.columnName);
  console.log(JSON.stringify({ columns, rows: rows.map((r) => columns.map((c) => r[c])) }));
  process.exit(0);
})().catch(fail);
