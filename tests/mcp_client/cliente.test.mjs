// The official MCP client SDK against a running OrvanServer on the demo
// database. run_test.sh starts the server and sets:
//   MCP_URL    http://127.0.0.1:<port>/mcp
//   MCP_TOKEN  the configured token, or empty when none is configured
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { LATEST_PROTOCOL_VERSION } from '@modelcontextprotocol/sdk/types.js';

const url = new URL(process.env.MCP_URL);
const token = process.env.MCP_TOKEN ?? '';

const TOOLS = [
  'tipos_documento', 'documentos', 'documento', 'listar_bodegas', 'buscar_producto',
  'bajo_minimo', 'combo_componentes', 'seriales_disponibles', 'kardex_producto', 'cartera',
  'por_pagar', 'movimientos_caja', 'listar_tablas', 'describir_tabla', 'crear_pedido',
  'consultar_sql',
];

// Valid arguments on the demo data set, and how each answer must begin.
const CALLS = {
  tipos_documento: [{}, 'Tipos de documento'],
  documentos: [{ tipo: 'salidas' }, 'Ventas y remisiones'],
  documento: [{ tipo: 'salidas', numero: '01-FV-1001' }, 'Documento 01-FV-1001'],
  listar_bodegas: [{}, ''],
  buscar_producto: [{ texto: 'MAR-16' }, ''],
  bajo_minimo: [{}, 'Productos por debajo del stock minimo'],
  combo_componentes: [{ combo: 'KIT-BAS' }, 'Combo KIT-BAS'],
  seriales_disponibles: [{ codigo: 'PUL-410' }, 'Seriales registrados de PUL-410'],
  kardex_producto: [{ codigo: 'MAR-16' }, 'Movimientos de kardex de MAR-16'],
  cartera: [{}, 'Cartera (cuentas por cobrar)'],
  por_pagar: [{}, 'Cuentas por pagar'],
  movimientos_caja: [{}, 'Movimientos de caja'],
  listar_tablas: [{}, 'Tablas de la base:'],
  describir_tabla: [{ tabla: 'inventario' }, 'Columnas de inventario:'],
  crear_pedido: [{ items: [{ codigo: 'MAR-16', cantidad: 1 }], notas: 'cliente SDK' },
    'Orden de pedido creada.'],
  consultar_sql: [{ sql: 'SELECT codigo, nombre FROM inventario ORDER BY codigo', formato: 'csv' },
    'CSV ('],
};

// Every exchange, so the wire itself can be checked.
const exchanges = [];
async function recordingFetch(input, init) {
  const response = await fetch(input, init);
  const copy = response.clone();
  let body = '';
  try { body = await copy.text(); } catch { /* stream closed */ }
  exchanges.push({ method: init?.method ?? 'GET', request: init?.body ?? '', status: response.status,
    body });
  return response;
}

function newClient(withToken) {
  const headers = withToken && token ? { Authorization: `Bearer ${token}` } : {};
  const transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers }, fetch: recordingFetch,
  });
  const client = new Client({ name: 'orvan-conformance', version: '1.0.0' });
  return { client, transport };
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

test('the SDK client talks to the server', async (t) => {
  const { client, transport } = newClient(true);
  await client.connect(transport);
  t.after(() => client.close());

  await t.test('initialize: id 0 and the newer protocol version echoed', () => {
    const init = exchanges.find((e) => e.method === 'POST' && e.request.includes('"initialize"'));
    assert.ok(init, 'initialize was sent');
    const request = JSON.parse(init.request);
    assert.equal(request.id, 0);
    assert.equal(request.params.protocolVersion, LATEST_PROTOCOL_VERSION);
    assert.equal(init.status, 200);
    const reply = JSON.parse(init.body);
    assert.equal(reply.id, 0);
    assert.equal(reply.result.protocolVersion, LATEST_PROTOCOL_VERSION);
    assert.deepEqual(client.getServerVersion(), { name: 'orvanserver-mcp', version: '1.0' });
    assert.match(client.getInstructions(), /^Consultas de SOLO LECTURA/);
    const note = exchanges.find((e) => e.request.includes('notifications/initialized'));
    assert.ok(note, 'notifications/initialized was sent');
    assert.equal(note.status, 202);
    assert.equal(note.body, '');
  });

  await t.test('ping', async () => {
    assert.deepEqual(await client.ping(), {});
  });

  await t.test('tools/list has the sixteen tools in order', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((x) => x.name), TOOLS);
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, 'object', tool.name);
      assert.ok(tool.description.length > 10, tool.name);
    }
  });

  for (const name of TOOLS) {
    await t.test(`tools/call ${name}`, async () => {
      const [args, start] = CALLS[name];
      const result = await client.callTool({ name, arguments: args });
      const text = textOf(result);
      assert.equal(result.isError, false, text);
      assert.ok(text.startsWith(start), text.slice(0, 200));
      assert.ok(!text.includes('Sin resultados.'), `${name} shows real rows: ${text.slice(0, 200)}`);
    });
  }

  await t.test('an unknown tool is a tool error, not a protocol error', async () => {
    const result = await client.callTool({ name: 'nada', arguments: {} });
    assert.equal(result.isError, true);
    assert.equal(textOf(result), 'Herramienta desconocida: "nada".');
  });

  await t.test('the server offers no event stream', async () => {
    const response = await fetch(url, { method: 'GET', headers: { Accept: 'text/event-stream' } });
    assert.equal(response.status, 405);
    assert.equal(response.headers.get('allow'), 'POST');
  });
});

if (token) {
  test('a client without the token is refused', async () => {
    const { client, transport } = newClient(false);
    await assert.rejects(client.connect(transport), /401|token/);
    await client.close();
  });
} else {
  test('without a configured token any Authorization header passes', async () => {
    const transport = new StreamableHTTPClientTransport(url, {
      requestInit: { headers: { Authorization: 'Bearer cualquiera' } },
    });
    const client = new Client({ name: 'orvan-conformance', version: '1.0.0' });
    await client.connect(transport);
    assert.deepEqual(await client.ping(), {});
    await client.close();
  });
}
