-- Demo schema of a KardexOrvan database: the tables the bridge's tools read
-- and order creation writes, with the column types the desktop program uses.
-- Dates (fecha, fecha2, vence) are Unix seconds; amounts are DOUBLE.
-- One statement per group of lines, each ending with ";" at the end of a line.

CREATE TABLE aa_empresa (
  id INTEGER PRIMARY KEY,
  nit VARCHAR(20) NOT NULL DEFAULT '',
  nombre VARCHAR(120) NOT NULL DEFAULT '',
  direccion VARCHAR(120) DEFAULT '',
  telefono VARCHAR(40) DEFAULT '',
  ciudad VARCHAR(60) DEFAULT '',
  regimen VARCHAR(40) DEFAULT ''
);

CREATE TABLE aa_usuarios (
  id INTEGER PRIMARY KEY,
  usuario VARCHAR(40) NOT NULL UNIQUE,
  nombre VARCHAR(120) DEFAULT '',
  claveHash VARCHAR(128) DEFAULT '',
  perfil VARCHAR(20) DEFAULT 'VENDEDOR',
  activo INTEGER DEFAULT 1
);

CREATE TABLE ccostos (
  codigo VARCHAR(10) PRIMARY KEY,
  nombre VARCHAR(80) NOT NULL DEFAULT '',
  direccion VARCHAR(120) DEFAULT '',
  notas VARCHAR(250) DEFAULT ''
);

CREATE TABLE aa_contadores (
  cCostos VARCHAR(10) PRIMARY KEY,
  c_salida INTEGER DEFAULT 0,
  p_salida VARCHAR(10) DEFAULT '',
  c_compra INTEGER DEFAULT 0,
  p_compra VARCHAR(10) DEFAULT '',
  c_cotizac INTEGER DEFAULT 0,
  p_cotizac VARCHAR(10) DEFAULT '',
  c_pedido INTEGER DEFAULT 0,
  p_pedido VARCHAR(10) DEFAULT '',
  c_traslado INTEGER DEFAULT 0,
  p_traslado VARCHAR(10) DEFAULT ''
);

CREATE TABLE terceros (
  codigo VARCHAR(20) PRIMARY KEY,
  nombre VARCHAR(120) NOT NULL DEFAULT '',
  tipo VARCHAR(20) DEFAULT 'CLIENTE',
  nit VARCHAR(20) DEFAULT '',
  direccion VARCHAR(120) DEFAULT '',
  telefono VARCHAR(40) DEFAULT '',
  email VARCHAR(120) DEFAULT '',
  ciudad VARCHAR(60) DEFAULT '',
  cupo DOUBLE DEFAULT 0
);

CREATE INDEX idx_terceros_nombre ON terceros (nombre);

CREATE TABLE inventario (
  codigo VARCHAR(30) PRIMARY KEY,
  nombre VARCHAR(150) NOT NULL DEFAULT '',
  marca VARCHAR(60) DEFAULT '',
  grupo VARCHAR(60) DEFAULT '',
  unidad VARCHAR(10) DEFAULT 'UND',
  usaSerial INTEGER DEFAULT 0,
  esCombo INTEGER DEFAULT 0,
  stockMin DOUBLE DEFAULT 0,
  vrCosto DOUBLE DEFAULT 0,
  vrVenta DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT ''
);

CREATE INDEX idx_inventario_nombre ON inventario (nombre);

CREATE INDEX idx_inventario_marca ON inventario (marca);

CREATE TABLE exs (
  id INTEGER PRIMARY KEY,
  codigo VARCHAR(30) NOT NULL,
  cCostos VARCHAR(10) NOT NULL,
  exs DOUBLE DEFAULT 0,
  uBodega VARCHAR(20) DEFAULT '',
  uFila VARCHAR(10) DEFAULT '',
  uColumna VARCHAR(10) DEFAULT '',
  uNivel VARCHAR(10) DEFAULT ''
);

CREATE UNIQUE INDEX idx_exs_codigo_ccostos ON exs (codigo, cCostos);

CREATE INDEX idx_exs_ccostos ON exs (cCostos);

CREATE TABLE exs_con (
  id INTEGER PRIMARY KEY,
  idExs INTEGER,
  codigo VARCHAR(30) NOT NULL,
  cCostos VARCHAR(10) NOT NULL,
  s1 VARCHAR(60) DEFAULT '',
  s2 VARCHAR(60) DEFAULT '',
  s3 VARCHAR(60) DEFAULT ''
);

CREATE INDEX idx_exs_con_codigo ON exs_con (codigo, cCostos);

CREATE INDEX idx_exs_con_idexs ON exs_con (idExs);

CREATE TABLE kits (
  id INTEGER PRIMARY KEY,
  combo VARCHAR(30) NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  qty DOUBLE NOT NULL DEFAULT 1
);

CREATE INDEX idx_kits_combo ON kits (combo);

CREATE INDEX idx_kits_codigo ON kits (codigo);

CREATE TABLE kardex (
  id INTEGER PRIMARY KEY,
  codigo VARCHAR(30) NOT NULL,
  fecha INTEGER NOT NULL,
  cCostos VARCHAR(10) NOT NULL,
  concepto VARCHAR(80) DEFAULT '',
  documento VARCHAR(30) DEFAULT '',
  tercero VARCHAR(120) DEFAULT '',
  entra DOUBLE DEFAULT 0,
  sale DOUBLE DEFAULT 0,
  saldo DOUBLE DEFAULT 0,
  precio DOUBLE DEFAULT 0,
  s1 VARCHAR(60) DEFAULT '',
  s2 VARCHAR(60) DEFAULT '',
  s3 VARCHAR(60) DEFAULT ''
);

CREATE INDEX idx_kardex_codigo_fecha ON kardex (codigo, fecha);

CREATE INDEX idx_kardex_fecha ON kardex (fecha);

-- Commercial documents: one header table per document type and its
-- "_items" table, whose docRef points at the header's documento.

CREATE TABLE salidas (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_salidas_documento ON salidas (documento);

CREATE INDEX idx_salidas_fecha ON salidas (fecha);

CREATE INDEX idx_salidas_tercero1 ON salidas (tercero1);

CREATE TABLE salidas_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_salidas_items_docref ON salidas_items (docRef, item);

CREATE INDEX idx_salidas_items_codigo ON salidas_items (codigo);

CREATE TABLE compras (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_compras_documento ON compras (documento);

CREATE INDEX idx_compras_fecha ON compras (fecha);

CREATE INDEX idx_compras_tercero1 ON compras (tercero1);

CREATE TABLE compras_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_compras_items_docref ON compras_items (docRef, item);

CREATE INDEX idx_compras_items_codigo ON compras_items (codigo);

CREATE TABLE cotizac (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_cotizac_documento ON cotizac (documento);

CREATE INDEX idx_cotizac_fecha ON cotizac (fecha);

CREATE INDEX idx_cotizac_tercero1 ON cotizac (tercero1);

CREATE TABLE cotizac_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_cotizac_items_docref ON cotizac_items (docRef, item);

CREATE INDEX idx_cotizac_items_codigo ON cotizac_items (codigo);

CREATE TABLE cotizav (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_cotizav_documento ON cotizav (documento);

CREATE INDEX idx_cotizav_fecha ON cotizav (fecha);

CREATE INDEX idx_cotizav_tercero1 ON cotizav (tercero1);

CREATE TABLE cotizav_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_cotizav_items_docref ON cotizav_items (docRef, item);

CREATE INDEX idx_cotizav_items_codigo ON cotizav_items (codigo);

CREATE TABLE pedidos (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_pedidos_documento ON pedidos (documento);

CREATE INDEX idx_pedidos_fecha ON pedidos (fecha);

CREATE INDEX idx_pedidos_tercero1 ON pedidos (tercero1);

CREATE TABLE pedidos_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_pedidos_items_docref ON pedidos_items (docRef, item);

CREATE INDEX idx_pedidos_items_codigo ON pedidos_items (codigo);

CREATE TABLE consumos (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_consumos_documento ON consumos (documento);

CREATE INDEX idx_consumos_fecha ON consumos (fecha);

CREATE INDEX idx_consumos_tercero1 ON consumos (tercero1);

CREATE TABLE consumos_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_consumos_items_docref ON consumos_items (docRef, item);

CREATE INDEX idx_consumos_items_codigo ON consumos_items (codigo);

CREATE TABLE traslados (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_traslados_documento ON traslados (documento);

CREATE INDEX idx_traslados_fecha ON traslados (fecha);

CREATE INDEX idx_traslados_tercero1 ON traslados (tercero1);

CREATE TABLE traslados_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_traslados_items_docref ON traslados_items (docRef, item);

CREATE INDEX idx_traslados_items_codigo ON traslados_items (codigo);

CREATE TABLE mermas (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_mermas_documento ON mermas (documento);

CREATE INDEX idx_mermas_fecha ON mermas (fecha);

CREATE INDEX idx_mermas_tercero1 ON mermas (tercero1);

CREATE TABLE mermas_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_mermas_items_docref ON mermas_items (docRef, item);

CREATE INDEX idx_mermas_items_codigo ON mermas_items (codigo);

CREATE TABLE devoluciones (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_devoluciones_documento ON devoluciones (documento);

CREATE INDEX idx_devoluciones_fecha ON devoluciones (fecha);

CREATE INDEX idx_devoluciones_tercero1 ON devoluciones (tercero1);

CREATE TABLE devoluciones_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_devoluciones_items_docref ON devoluciones_items (docRef, item);

CREATE INDEX idx_devoluciones_items_codigo ON devoluciones_items (codigo);

CREATE TABLE consignaciones (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_consignaciones_documento ON consignaciones (documento);

CREATE INDEX idx_consignaciones_fecha ON consignaciones (fecha);

CREATE INDEX idx_consignaciones_tercero1 ON consignaciones (tercero1);

CREATE TABLE consignaciones_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_consignaciones_items_docref ON consignaciones_items (docRef, item);

CREATE INDEX idx_consignaciones_items_codigo ON consignaciones_items (codigo);

CREATE TABLE reintegros (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_reintegros_documento ON reintegros (documento);

CREATE INDEX idx_reintegros_fecha ON reintegros (fecha);

CREATE INDEX idx_reintegros_tercero1 ON reintegros (tercero1);

CREATE TABLE reintegros_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_reintegros_items_docref ON reintegros_items (docRef, item);

CREATE INDEX idx_reintegros_items_codigo ON reintegros_items (codigo);

CREATE TABLE produccion (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) NOT NULL DEFAULT '01',
  tipo VARCHAR(20) DEFAULT '',
  documento VARCHAR(30) NOT NULL,
  docRef VARCHAR(30) DEFAULT '-',
  fecha INTEGER NOT NULL,
  fecha2 INTEGER,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  aprobada VARCHAR(2) DEFAULT 'NO',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  tercero2 VARCHAR(20) DEFAULT '',
  tercero2name VARCHAR(120) DEFAULT '',
  modoPago VARCHAR(20) DEFAULT 'Contado',
  efectivo DOUBLE DEFAULT 0,
  credito DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  descuento DOUBLE DEFAULT 0,
  impuesto DOUBLE DEFAULT 0,
  descuentoTT DOUBLE DEFAULT 0,
  impuestoTT DOUBLE DEFAULT 0,
  totalFactura DOUBLE DEFAULT 0,
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_produccion_documento ON produccion (documento);

CREATE INDEX idx_produccion_fecha ON produccion (fecha);

CREATE INDEX idx_produccion_tercero1 ON produccion (tercero1);

CREATE TABLE produccion_items (
  id INTEGER PRIMARY KEY,
  docRef VARCHAR(30) NOT NULL,
  item INTEGER NOT NULL,
  codigo VARCHAR(30) NOT NULL,
  producto VARCHAR(150) DEFAULT '',
  cantidad DOUBLE DEFAULT 0,
  recibidas DOUBLE DEFAULT 0,
  iva DOUBLE DEFAULT 0,
  totalIva DOUBLE DEFAULT 0,
  valor DOUBLE DEFAULT 0,
  total DOUBLE DEFAULT 0,
  subTotal DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT '-',
  seriales TEXT DEFAULT '[]',
  notas VARCHAR(250) DEFAULT '-'
);

CREATE INDEX idx_produccion_items_docref ON produccion_items (docRef, item);

CREATE INDEX idx_produccion_items_codigo ON produccion_items (codigo);

CREATE TABLE cxc (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) DEFAULT '01',
  documento VARCHAR(30) NOT NULL,
  fecha INTEGER NOT NULL,
  vence INTEGER,
  tercero1 VARCHAR(20) NOT NULL,
  tercero1name VARCHAR(120) DEFAULT '',
  vrTotal DOUBLE DEFAULT 0,
  vrCancelado DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  notas VARCHAR(250) DEFAULT ''
);

CREATE INDEX idx_cxc_tercero1 ON cxc (tercero1);

CREATE INDEX idx_cxc_fecha ON cxc (fecha);

CREATE INDEX idx_cxc_documento ON cxc (documento);

CREATE TABLE cxp (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) DEFAULT '01',
  documento VARCHAR(30) NOT NULL,
  fecha INTEGER NOT NULL,
  vence INTEGER,
  tercero1 VARCHAR(20) NOT NULL,
  tercero1name VARCHAR(120) DEFAULT '',
  vrTotal DOUBLE DEFAULT 0,
  vrCancelado DOUBLE DEFAULT 0,
  estado VARCHAR(20) DEFAULT 'ABIERTA',
  notas VARCHAR(250) DEFAULT ''
);

CREATE INDEX idx_cxp_tercero1 ON cxp (tercero1);

CREATE INDEX idx_cxp_fecha ON cxp (fecha);

CREATE INDEX idx_cxp_documento ON cxp (documento);

CREATE TABLE caja (
  id INTEGER PRIMARY KEY,
  cCostos VARCHAR(10) DEFAULT '01',
  fecha INTEGER NOT NULL,
  tipo VARCHAR(20) DEFAULT '',
  concepto VARCHAR(120) DEFAULT '',
  tercero1 VARCHAR(20) DEFAULT '',
  tercero1name VARCHAR(120) DEFAULT '',
  documento VARCHAR(30) DEFAULT '',
  entra DOUBLE DEFAULT 0,
  sale DOUBLE DEFAULT 0,
  saldo DOUBLE DEFAULT 0
);

CREATE INDEX idx_caja_fecha ON caja (fecha);
