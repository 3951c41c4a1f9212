-- Demo data of a small hardware and electrical supplies business with three
-- warehouses. Dates are Unix seconds between 08:00 and 18:00 UTC, so they fall on
-- the same calendar day in every zone from UTC-8 to UTC+5. Amounts are pesos,
-- prices include IVA.
-- One statement per group of lines, each ending with ";" at the end of a line.

-- Company data
INSERT INTO aa_empresa (id, nit, nombre, direccion, telefono, ciudad, regimen) VALUES
  (1, '901234567-8', 'Ferreelectricos El Progreso SAS', 'Calle 45 # 22-10', '604 444 1200', 'Medellin', 'Responsable de IVA');

-- Warehouses (cost centres)
INSERT INTO ccostos (codigo, nombre, direccion, notas) VALUES
  ('01', 'Bodega Principal', 'Calle 45 # 22-10', 'Sede centro: recibe compras y despacha a sucursales'),
  ('02', 'Almacen Norte', 'Carrera 15 # 98-40', 'Punto de venta del norte'),
  ('03', 'Bodega de Averias', 'Calle 45 # 22-10 (mezanine)', 'Producto en revision o garantia, no se vende');

-- Document counters per cost centre (last number used and prefix)
INSERT INTO aa_contadores (cCostos, c_salida, p_salida, c_compra, p_compra, c_cotizac, p_cotizac, c_pedido, p_pedido, c_traslado, p_traslado) VALUES
  ('01', 1007, 'FV', 204, 'FC', 31, 'COT', 2, 'PED', 6, 'TR'),
  ('02', 512, 'FN', 0, 'FC', 4, 'CN', 1, 'PN', 0, 'TN'),
  ('03', 0, '', 0, '', 0, '', 0, '', 0, '');

-- Third parties: customers, employees and suppliers
INSERT INTO terceros (codigo, nombre, tipo, nit, direccion, telefono, email, ciudad, cupo) VALUES
  ('001', 'Consumidor Final', 'CLIENTE', '222222222222', '', '', '', 'Medellin', 0),
  ('002', 'Cliente Generico', 'CLIENTE', '222222222', '', '', '', 'Medellin', 0),
  ('003', 'Empleado Generico', 'EMPLEADO', '', '', '', '', 'Medellin', 0),
  ('004', 'Laura Gomez Rios', 'EMPLEADO', '43876512', 'Calle 50 # 30-12', '300 555 0141', 'laura.gomez@progreso.example', 'Medellin', 0),
  ('71654321', 'Carlos Mejia Restrepo', 'CLIENTE', '71654321', 'Carrera 70 # 44-18', '311 555 0190', 'cmejia@correo.example', 'Medellin', 2000000),
  ('800201345', 'Ferreteria La Llave SAS', 'CLIENTE', '800201345-1', 'Carrera 52 # 10-33', '604 555 0123', 'compras@lallave.example', 'Itagui', 15000000),
  ('900455120', 'Construcciones Andinas Ltda', 'CLIENTE', '900455120-6', 'Avenida 33 # 65-20', '604 555 0177', 'obras@andinas.example', 'Envigado', 30000000),
  ('860001234', 'Distribuidora Tornillos y Mas SA', 'PROVEEDOR', '860001234-4', 'Calle 13 # 68-90', '601 555 0300', 'ventas@tornillosymas.example', 'Bogota', 0),
  ('830456789', 'Importadora Electrica del Caribe SAS', 'PROVEEDOR', '830456789-2', 'Via 40 # 71-15', '605 555 0420', 'pedidos@electricaribe.example', 'Barranquilla', 0),
  ('900777888', 'Herramientas Profesionales SAS', 'PROVEEDOR', '900777888-0', 'Calle 10 Sur # 48-60', '604 555 0250', 'cartera@herrapro.example', 'Medellin', 0);

-- Products
INSERT INTO inventario (codigo, nombre, marca, grupo, unidad, usaSerial, esCombo, stockMin, vrCosto, vrVenta, iva) VALUES
  ('TAL-500', 'Taladro percutor 1/2" 500 W', 'Bosch', 'Herramienta electrica', 'UND', 1, 0, 3, 210000, 329000, 19),
  ('PUL-410', 'Pulidora 4-1/2" 820 W', 'DeWalt', 'Herramienta electrica', 'UND', 1, 0, 2, 260000, 389900, 19),
  ('MAR-16', 'Martillo de una 16 oz mango fibra', 'Stanley', 'Herramienta manual', 'UND', 0, 0, 10, 18500, 32900, 19),
  ('DES-6', 'Juego de destornilladores x6', 'Stanley', 'Herramienta manual', 'JGO', 0, 0, 8, 21000, 38500, 19),
  ('CIN-5', 'Flexometro 5 m', 'Truper', 'Herramienta manual', 'UND', 0, 0, 12, 9800, 17900, 19),
  ('TOR-14', 'Tornillo drywall 6 x 1" caja x100', 'Fixser', 'Ferreteria', 'CAJ', 0, 0, 20, 5200, 11900, 19),
  ('CAB-12', 'Cable THHN 12 AWG (metro)', 'Centelsa', 'Electricos', 'MT', 0, 0, 200, 1850, 3200, 19),
  ('BOM-LED', 'Bombillo LED 9 W luz blanca', 'Philips', 'Electricos', 'UND', 0, 0, 30, 4200, 8900, 19),
  ('CIN-AIS', 'Cinta aislante negra 18 m', '3M', 'Electricos', 'UND', 0, 0, 25, 2900, 5900, 19),
  ('CEM-50', 'Cemento gris uso general 50 kg', 'Argos', 'Construccion', 'BLS', 0, 0, 40, 28500, 34900, 19),
  ('LIB-RETIE', 'Manual ilustrado de instalaciones RETIE', 'Editorial Tecnica', 'Libros', 'UND', 0, 0, 2, 38000, 52000, 0),
  ('KIT-BAS', 'Kit basico de herramientas para el hogar', 'Stanley', 'Kits', 'UND', 0, 1, 2, 49300, 79900, 19),
  ('KIT-ELEC', 'Kit de instalacion electrica residencial', 'Centelsa', 'Kits', 'UND', 0, 1, 1, 65000, 99900, 19),
  ('MUESTRA-01', 'Muestra comercial sin valor', 'Varios', 'Muestras', 'UND', 0, 0, 0, 0, 0, 19),
  ('SRV-INST', 'Servicio de instalacion (precio segun visita)', 'Progreso', 'Servicios', 'SRV', 0, 0, 0, 0, NULL, 19);

-- Kit composition: units of each component per kit
INSERT INTO kits (id, combo, codigo, qty) VALUES
  (1, 'KIT-BAS', 'MAR-16', 1),
  (2, 'KIT-BAS', 'DES-6', 1),
  (3, 'KIT-BAS', 'CIN-5', 1),
  (4, 'KIT-ELEC', 'CAB-12', 20),
  (5, 'KIT-ELEC', 'BOM-LED', 4),
  (6, 'KIT-ELEC', 'CIN-AIS', 2);

-- Documents: salidas
INSERT INTO salidas (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'FACTURA', '01-FV-1001', '-', 1795169100, 1795169100, 'CERRADA', 'SI', '001', 'Consumidor Final', '004', 'Laura Gomez Rios', 'Contado', 83700, 0, 83700, 0, 70336.14, 0, 13363.86, 83700, '-'),
  ('01', 'FACTURA', '01-FV-1002', '-', 1795260600, 1795260600, 'CERRADA', 'SI', '900455120', 'Construcciones Andinas Ltda', '004', 'Laura Gomez Rios', 'Credito', 0, 1078250, 1135000, 56750, 906092.43, 56750, 172157.57, 1078250, '-'),
  ('01', 'FACTURA', '01-FV-1003', '-', 1795535100, 1795535100, 'CERRADA', 'SI', '71654321', 'Carlos Mejia Restrepo', '004', 'Laura Gomez Rios', 'Contado', 382400, 0, 382400, 0, 321344.54, 0, 61055.46, 382400, '-'),
  ('02', 'FACTURA', '02-FN-511', '-', 1795611600, 1795611600, 'CERRADA', 'SI', '001', 'Consumidor Final', '004', 'Laura Gomez Rios', 'Contado', 130400, 0, 130400, 0, 109579.83, 0, 20820.17, 130400, '-'),
  ('01', 'FACTURA', '01-FV-1004', '-', 1795781400, 1795781400, 'CERRADA', 'SI', '800201345', 'Ferreteria La Llave SAS', '004', 'Laura Gomez Rios', 'Credito', 0, 906000, 906000, 0, 761344.53, 0, 144655.47, 906000, '-'),
  ('01', 'FACTURA', '01-FV-1005', '-', 1796293200, 1796293200, 'CERRADA', 'SI', '002', 'Cliente Generico', '004', 'Laura Gomez Rios', 'Contado', 131900, 0, 131900, 0, 119142.86, 0, 12757.14, 131900, '-'),
  ('02', 'FACTURA', '02-FN-512', '-', 1796403600, 1796403600, 'CERRADA', 'SI', '71654321', 'Carlos Mejia Restrepo', '004', 'Laura Gomez Rios', 'Credito', 0, 376600, 376600, 0, 316470.59, 0, 60129.41, 376600, '-'),
  ('01', 'FACTURA', '01-FV-1006', '-', 1796488200, 1796488200, 'ABIERTA', 'SI', '900455120', 'Construcciones Andinas Ltda', '004', 'Laura Gomez Rios', 'Credito', 0, 1308433, 1348900, 40467, 1099523.53, 40467, 208909.47, 1308433, '-'),
  ('01', 'FACTURA', '01-FV-1007', '-', 1796816700, 1796816700, 'CERRADA', 'SI', '001', 'Consumidor Final', '003', 'Empleado Generico', 'Contado', 211000, 0, 211000, 0, 177310.92, 0, 33689.08, 211000, '-');

INSERT INTO salidas_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-FV-1001', 1, 'MAR-16', 'Martillo de una 16 oz mango fibra', 2, 2, 19, 10505.88, 32900, 55294.12, 65800, '-', '[]', '-'),
  ('01-FV-1001', 2, 'CIN-5', 'Flexometro 5 m', 1, 1, 19, 2857.98, 17900, 15042.02, 17900, '-', '[]', '-'),
  ('01-FV-1002', 1, 'CEM-50', 'Cemento gris uso general 50 kg', 10, 10, 19, 55722.69, 34900, 293277.31, 349000, '-', '[]', '-'),
  ('01-FV-1002', 2, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 30, 30, 19, 53647.06, 11200, 282352.94, 336000, '-', '[]', '-'),
  ('01-FV-1002', 3, 'CAB-12', 'Cable THHN 12 AWG (metro)', 150, 150, 19, 71848.74, 3000, 378151.26, 450000, '-', '[]', '-'),
  ('01-FV-1003', 1, 'TAL-500', 'Taladro percutor 1/2" 500 W', 1, 1, 19, 52529.41, 329000, 276470.59, 329000, '-', '["TAL500-2611-0001"]', '-'),
  ('01-FV-1003', 2, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 6, 6, 19, 8526.05, 8900, 44873.95, 53400, '-', '[]', '-'),
  ('01-FV-1004', 1, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 50, 50, 19, 87815.13, 11000, 462184.87, 550000, '-', '[]', '-'),
  ('01-FV-1004', 2, 'CIN-AIS', 'Cinta aislante negra 18 m', 20, 20, 19, 17563.03, 5500, 92436.97, 110000, '-', '[]', '-'),
  ('01-FV-1004', 3, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 30, 30, 19, 39277.31, 8200, 206722.69, 246000, '-', '[]', '-'),
  ('01-FV-1005', 1, 'KIT-BAS', 'Kit basico de herramientas para el hogar', 1, 1, 19, 12757.14, 79900, 67142.86, 79900, '-', '[]', '-'),
  ('01-FV-1005', 2, 'LIB-RETIE', 'Manual ilustrado de instalaciones RETIE', 1, 1, 0, 0, 52000, 52000, 52000, '-', '[]', '-'),
  ('01-FV-1006', 1, 'PUL-410', 'Pulidora 4-1/2" 820 W', 1, 1, 19, 62252.94, 389900, 327647.06, 389900, '-', '["PUL410-2611-0001"]', '-'),
  ('01-FV-1006', 2, 'CAB-12', 'Cable THHN 12 AWG (metro)', 300, 300, 19, 143697.48, 3000, 756302.52, 900000, '-', '[]', '-'),
  ('01-FV-1006', 3, 'CIN-AIS', 'Cinta aislante negra 18 m', 10, 10, 19, 9420.17, 5900, 49579.83, 59000, '-', '[]', '-'),
  ('01-FV-1007', 1, 'MAR-16', 'Martillo de una 16 oz mango fibra', 1, 1, 19, 5252.94, 32900, 27647.06, 32900, '-', '[]', '-'),
  ('01-FV-1007', 2, 'DES-6', 'Juego de destornilladores x6', 1, 1, 19, 6147.06, 38500, 32352.94, 38500, '-', '[]', '-'),
  ('01-FV-1007', 3, 'CEM-50', 'Cemento gris uso general 50 kg', 4, 4, 19, 22289.08, 34900, 117310.92, 139600, '-', '[]', '-'),
  ('02-FN-511', 1, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 12, 12, 19, 17052.1, 8900, 89747.9, 106800, '-', '[]', '-'),
  ('02-FN-511', 2, 'CIN-AIS', 'Cinta aislante negra 18 m', 4, 4, 19, 3768.07, 5900, 19831.93, 23600, '-', '[]', '-'),
  ('02-FN-512', 1, 'TAL-500', 'Taladro percutor 1/2" 500 W', 1, 1, 19, 52529.41, 329000, 276470.59, 329000, '-', '["TAL500-2611-0005"]', '-'),
  ('02-FN-512', 2, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 4, 4, 19, 7600, 11900, 40000, 47600, '-', '[]', '-');

-- Documents: compras
INSERT INTO compras (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'COMPRA', '01-FC-201', '-', 1793618100, 1793618100, 'CERRADA', 'SI', '860001234', 'Distribuidora Tornillos y Mas SA', '004', 'Laura Gomez Rios', 'Credito', 0, 928200, 928200, 0, 780000, 0, 148200, 928200, 'Factura proveedor 55821'),
  ('01', 'COMPRA', '01-FC-202', '-', 1793889600, 1793889600, 'CERRADA', 'SI', '830456789', 'Importadora Electrica del Caribe SAS', '004', 'Laura Gomez Rios', 'Credito', 0, 2673930, 2673930, 0, 2247000, 0, 426930, 2673930, 'Factura proveedor EC-10344'),
  ('01', 'COMPRA', '01-FC-203', '-', 1794826200, 1794826200, 'CERRADA', 'SI', '900777888', 'Herramientas Profesionales SAS', '004', 'Laura Gomez Rios', 'Credito', 0, 4473805, 4473805, 0, 3759500, 0, 714305, 4473805, 'Factura proveedor HP-7781'),
  ('01', 'COMPRA', '01-FC-204', '-', 1796138400, 1796138400, 'ABIERTA', 'SI', '860001234', 'Distribuidora Tornillos y Mas SA', '004', 'Laura Gomez Rios', 'Contado', 2713200, 0, 2713200, 0, 2280000, 0, 433200, 2713200, 'Pago contra entrega');

INSERT INTO compras_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-FC-201', 1, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 150, 150, 19, 148200, 6188, 780000, 928200, '-', '[]', '-'),
  ('01-FC-202', 1, 'CAB-12', 'Cable THHN 12 AWG (metro)', 1000, 1000, 19, 351500, 2201.5, 1850000, 2201500, '-', '[]', '-'),
  ('01-FC-202', 2, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 60, 60, 19, 47880, 4998, 252000, 299880, '-', '[]', '-'),
  ('01-FC-202', 3, 'CIN-AIS', 'Cinta aislante negra 18 m', 50, 50, 19, 27550, 3451, 145000, 172550, '-', '[]', '-'),
  ('01-FC-203', 1, 'TAL-500', 'Taladro percutor 1/2" 500 W', 6, 6, 19, 239400, 249900, 1260000, 1499400, '-', '["TAL500-2611-0001", "TAL500-2611-0002", "TAL500-2611-0003", "TAL500-2611-0004", "TAL500-2611-0005", "TAL500-2611-0006"]', '-'),
  ('01-FC-203', 2, 'PUL-410', 'Pulidora 4-1/2" 820 W', 4, 4, 19, 197600, 309400, 1040000, 1237600, '-', '["PUL410-2611-0001", "PUL410-2611-0002", "PUL410-2611-0003", "PUL410-2611-0004"]', '-'),
  ('01-FC-203', 3, 'MAR-16', 'Martillo de una 16 oz mango fibra', 35, 35, 19, 123025, 22015, 647500, 770525, '-', '[]', '-'),
  ('01-FC-203', 4, 'DES-6', 'Juego de destornilladores x6', 20, 20, 19, 79800, 24990, 420000, 499800, '-', '[]', '-'),
  ('01-FC-203', 5, 'CIN-5', 'Flexometro 5 m', 40, 40, 19, 74480, 11662, 392000, 466480, '-', '[]', '-'),
  ('01-FC-204', 1, 'CEM-50', 'Cemento gris uso general 50 kg', 80, 80, 19, 433200, 33915, 2280000, 2713200, '-', '[]', '-');

-- Documents: cotizac
INSERT INTO cotizac (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'COTIZACION', '01-COT-30', '-', 1796209200, 1796209200, 'CERRADA', 'SI', '900455120', 'Construcciones Andinas Ltda', '004', 'Laura Gomez Rios', 'Credito', 0, 2430000, 2430000, 0, 2042016.81, 0, 387983.19, 2430000, 'Obra Torres del Parque'),
  ('01', 'COTIZACION', '01-COT-31', '-', 1796914800, 1796914800, 'ABIERTA', 'NO', '800201345', 'Ferreteria La Llave SAS', '004', 'Laura Gomez Rios', 'Credito', 0, 1614800, 1614800, 0, 1356974.8, 0, 257825.2, 1614800, 'Vigencia 15 dias'),
  ('02', 'COTIZACION', '02-CN-4', '-', 1796992200, 1796992200, 'ABIERTA', 'NO', '71654321', 'Carlos Mejia Restrepo', '004', 'Laura Gomez Rios', 'Contado', 99900, 0, 99900, 0, 83949.58, 0, 15950.42, 99900, '-');

INSERT INTO cotizac_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-COT-30', 1, 'CEM-50', 'Cemento gris uso general 50 kg', 40, 0, 19, 213949.58, 33500, 1126050.42, 1340000, '-', '[]', '-'),
  ('01-COT-30', 2, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 100, 0, 19, 174033.61, 10900, 915966.39, 1090000, '-', '[]', '-'),
  ('01-COT-31', 1, 'PUL-410', 'Pulidora 4-1/2" 820 W', 2, 0, 19, 124505.88, 389900, 655294.12, 779800, '-', '[]', '-'),
  ('01-COT-31', 2, 'TAL-500', 'Taladro percutor 1/2" 500 W', 2, 0, 19, 105058.82, 329000, 552941.18, 658000, '-', '[]', '-'),
  ('01-COT-31', 3, 'CIN-AIS', 'Cinta aislante negra 18 m', 30, 0, 19, 28260.5, 5900, 148739.5, 177000, '-', '[]', '-'),
  ('02-CN-4', 1, 'KIT-ELEC', 'Kit de instalacion electrica residencial', 1, 0, 19, 15950.42, 99900, 83949.58, 99900, '-', '[]', '-');

-- Documents: cotizav
INSERT INTO cotizav (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'COTIZACION', '01-CV-7', '-', 1796806800, 1796806800, 'ABIERTA', 'NO', '830456789', 'Importadora Electrica del Caribe SAS', '004', 'Laura Gomez Rios', 'Credito', 0, 4780000, 4780000, 0, 4016806.72, 0, 763193.28, 4780000, 'Solicitud de precios temporada');

INSERT INTO cotizav_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-CV-7', 1, 'CAB-12', 'Cable THHN 12 AWG (metro)', 2000, 0, 19, 686554.62, 2150, 3613445.38, 4300000, '-', '[]', '-'),
  ('01-CV-7', 2, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 100, 0, 19, 76638.66, 4800, 403361.34, 480000, '-', '[]', '-');

-- Documents: pedidos
INSERT INTO pedidos (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'PEDIDO', '01-PED-1', '-', 1795687200, 1795687200, 'CERRADO', 'SI', '800201345', 'Ferreteria La Llave SAS', '004', 'Laura Gomez Rios', 'Contado', 906000, 0, 906000, 0, 761344.53, 0, 144655.47, 906000, 'Convertido en 01-FV-1004'),
  ('01', 'PEDIDO', '01-PED-2', '-', 1796983200, 1796983200, 'ABIERTO', 'NO', '002', 'Cliente Generico', '003', 'Empleado Generico', 'Contado', 152400, 0, 152400, 0, 128067.23, 0, 24332.77, 152400, '-'),
  ('02', 'PEDIDO', '02-PN-1', '-', 1797069600, 1797069600, 'ABIERTO', 'NO', '71654321', 'Carlos Mejia Restrepo', '004', 'Laura Gomez Rios', 'Contado', 89000, 0, 89000, 0, 74789.92, 0, 14210.08, 89000, 'Recoge en tienda');

INSERT INTO pedidos_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-PED-1', 1, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 50, 0, 19, 87815.13, 11000, 462184.87, 550000, '-', '[]', '-'),
  ('01-PED-1', 2, 'CIN-AIS', 'Cinta aislante negra 18 m', 20, 0, 19, 17563.03, 5500, 92436.97, 110000, '-', '[]', '-'),
  ('01-PED-1', 3, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 30, 0, 19, 39277.31, 8200, 206722.69, 246000, '-', '[]', '-'),
  ('01-PED-2', 1, 'MAR-16', 'Martillo de una 16 oz mango fibra', 3, 0, 19, 15758.82, 32900, 82941.18, 98700, '-', '[]', '-'),
  ('01-PED-2', 2, 'CIN-5', 'Flexometro 5 m', 3, 0, 19, 8573.95, 17900, 45126.05, 53700, '-', '[]', '-'),
  ('02-PN-1', 1, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 10, 0, 19, 14210.08, 8900, 74789.92, 89000, '-', '[]', '-');

-- Documents: consumos
INSERT INTO consumos (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'CONSUMO', '01-CO-1', '-', 1795972200, 1795972200, 'CERRADA', 'SI', '003', 'Empleado Generico', '003', 'Empleado Generico', 'Contado', 11800, 0, 11800, 0, 9915.97, 0, 1884.03, 11800, 'Uso en mantenimiento del local');

INSERT INTO consumos_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-CO-1', 1, 'CIN-AIS', 'Cinta aislante negra 18 m', 2, 2, 19, 1884.03, 5900, 9915.97, 11800, '-', '[]', '-');

-- Documents: traslados
INSERT INTO traslados (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'TRASLADO', '01-TR-4', '-', 1795081200, 1795081200, 'CERRADA', 'SI', '003', 'Empleado Generico', '004', 'Laura Gomez Rios', 'Contado', 3079500, 0, 3079500, 0, 2587815.13, 0, 491684.87, 3079500, 'Destino: 02 Almacen Norte'),
  ('01', 'TRASLADO', '01-TR-5', '-', 1796203800, 1796203800, 'ABIERTA', 'NO', '003', 'Empleado Generico', '004', 'Laura Gomez Rios', 'Contado', 320000, 0, 320000, 0, 268907.56, 0, 51092.44, 320000, 'Destino: 02 Almacen Norte'),
  ('01', 'TRASLADO', '01-TR-6', '-', 1796738400, 1796738400, 'CERRADA', 'SI', '003', 'Empleado Generico', '003', 'Empleado Generico', 'Contado', 53400, 0, 53400, 0, 44873.95, 0, 8526.05, 53400, 'Destino: 03 Bodega de Averias. Garantia con el proveedor');

INSERT INTO traslados_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-TR-4', 1, 'TAL-500', 'Taladro percutor 1/2" 500 W', 2, 2, 19, 105058.82, 329000, 552941.18, 658000, '-', '["TAL500-2611-0005", "TAL500-2611-0006"]', '-'),
  ('01-TR-4', 2, 'PUL-410', 'Pulidora 4-1/2" 820 W', 1, 1, 19, 62252.94, 389900, 327647.06, 389900, '-', '["PUL410-2611-0004"]', '-'),
  ('01-TR-4', 3, 'MAR-16', 'Martillo de una 16 oz mango fibra', 8, 8, 19, 42023.53, 32900, 221176.47, 263200, '-', '[]', '-'),
  ('01-TR-4', 4, 'DES-6', 'Juego de destornilladores x6', 8, 8, 19, 49176.47, 38500, 258823.53, 308000, '-', '[]', '-'),
  ('01-TR-4', 5, 'CIN-5', 'Flexometro 5 m', 6, 6, 19, 17147.9, 17900, 90252.1, 107400, '-', '[]', '-'),
  ('01-TR-4', 6, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 40, 40, 19, 76000, 11900, 400000, 476000, '-', '[]', '-'),
  ('01-TR-4', 7, 'CAB-12', 'Cable THHN 12 AWG (metro)', 200, 200, 19, 102184.87, 3200, 537815.13, 640000, '-', '[]', '-'),
  ('01-TR-4', 8, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 20, 20, 19, 28420.17, 8900, 149579.83, 178000, '-', '[]', '-'),
  ('01-TR-4', 9, 'CIN-AIS', 'Cinta aislante negra 18 m', 10, 10, 19, 9420.17, 5900, 49579.83, 59000, '-', '[]', '-'),
  ('01-TR-5', 1, 'CAB-12', 'Cable THHN 12 AWG (metro)', 100, 100, 19, 51092.44, 3200, 268907.56, 320000, '-', '[]', '-'),
  ('01-TR-6', 1, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 6, 6, 19, 8526.05, 8900, 44873.95, 53400, '-', '[]', '-');

-- Documents: mermas
INSERT INTO mermas (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'MERMA', '01-ME-1', '-', 1795716000, 1795716000, 'CERRADA', 'SI', '003', 'Empleado Generico', '003', 'Empleado Generico', 'Contado', 17800, 0, 17800, 0, 14957.98, 0, 2842.02, 17800, 'Bombillos rotos en descargue');

INSERT INTO mermas_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-ME-1', 1, 'BOM-LED', 'Bombillo LED 9 W luz blanca', 2, 2, 19, 2842.02, 8900, 14957.98, 17800, '-', '[]', '-');

-- Documents: devoluciones
INSERT INTO devoluciones (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'DEVOLUCION', '01-DV-1', '-', 1795857300, 1795857300, 'CERRADA', 'SI', '71654321', 'Carlos Mejia Restrepo', '004', 'Laura Gomez Rios', 'Contado', 329000, 0, 329000, 0, 276470.59, 0, 52529.41, 329000, 'Garantia: no percute. Pasa a averias');

INSERT INTO devoluciones_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-DV-1', 1, 'TAL-500', 'Taladro percutor 1/2" 500 W', 1, 1, 19, 52529.41, 329000, 276470.59, 329000, '-', '["TAL500-2611-0001"]', '-');

-- Documents: consignaciones
INSERT INTO consignaciones (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'CONSIGNACION', '01-CS-1', '-', 1796032800, 1796032800, 'ABIERTA', 'NO', '800201345', 'Ferreteria La Llave SAS', '004', 'Laura Gomez Rios', 'Credito', 0, 110000, 110000, 0, 92436.97, 0, 17563.03, 110000, 'Consignacion para exhibicion');

INSERT INTO consignaciones_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-CS-1', 1, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 10, 10, 19, 17563.03, 11000, 92436.97, 110000, '-', '[]', '-');

-- Documents: reintegros
INSERT INTO reintegros (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'REINTEGRO', '01-RI-1', '-', 1796637600, 1796637600, 'CERRADA', 'SI', '800201345', 'Ferreteria La Llave SAS', '004', 'Laura Gomez Rios', 'Contado', 44000, 0, 44000, 0, 36974.79, 0, 7025.21, 44000, 'Devuelve parte de la consignacion 01-CS-1');

INSERT INTO reintegros_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-RI-1', 1, 'TOR-14', 'Tornillo drywall 6 x 1" caja x100', 4, 4, 19, 7025.21, 11000, 36974.79, 44000, '-', '[]', '-');

-- Documents: produccion
INSERT INTO produccion (cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas) VALUES
  ('01', 'PRODUCCION', '01-OP-1', '-', 1795017600, 1795017600, 'CERRADA', 'SI', '003', 'Empleado Generico', '003', 'Empleado Generico', 'Contado', 239700, 0, 239700, 0, 201428.57, 0, 38271.43, 239700, 'Armado de kits basicos');

INSERT INTO produccion_items (docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, total, subTotal, estado, seriales, notas) VALUES
  ('01-OP-1', 1, 'KIT-BAS', 'Kit basico de herramientas para el hogar', 3, 0, 19, 38271.43, 79900, 201428.57, 239700, '-', '[]', '-');

-- Receivables
INSERT INTO cxc (cCostos, documento, fecha, vence, tercero1, tercero1name, vrTotal, vrCancelado, estado, notas) VALUES
  ('01', '01-FV-1002', 1795262400, 1797854400, '900455120', 'Construcciones Andinas Ltda', 1078250, 1078250, 'CANCELADA', 'Factura de venta'),
  ('01', '01-FV-1004', 1795780800, 1798372800, '800201345', 'Ferreteria La Llave SAS', 906000, 800000, 'PARCIAL', 'Factura de venta'),
  ('01', '01-FV-1006', 1796472000, 1799064000, '900455120', 'Construcciones Andinas Ltda', 1308433, 0, 'ABIERTA', 'Factura de venta'),
  ('02', '02-FN-512', 1796385600, 1798977600, '71654321', 'Carlos Mejia Restrepo', 376600, 0, 'ABIERTA', 'Factura de venta');

-- Payables
INSERT INTO cxp (cCostos, documento, fecha, vence, tercero1, tercero1name, vrTotal, vrCancelado, estado, notas) VALUES
  ('01', '01-FC-201', 1793620800, 1796212800, '860001234', 'Distribuidora Tornillos y Mas SA', 928200, 928200, 'CANCELADA', 'Factura proveedor 55821'),
  ('01', '01-FC-202', 1793880000, 1796472000, '830456789', 'Importadora Electrica del Caribe SAS', 2673930, 2000000, 'PARCIAL', 'Factura proveedor EC-10344'),
  ('01', '01-FC-203', 1794830400, 1798718400, '900777888', 'Herramientas Profesionales SAS', 4473805, 0, 'ABIERTA', 'Factura proveedor HP-7781');

-- Cash book
INSERT INTO caja (id, cCostos, fecha, tipo, concepto, tercero1, tercero1name, documento, entra, sale, saldo) VALUES
  (1, '01', 1795161600, 'INGRESO', 'Saldo inicial de caja', '003', 'Empleado Generico', '-', 2500000, 0, 2500000),
  (2, '01', 1795169100, 'INGRESO', 'Venta de contado 01-FV-1001', '001', 'Consumidor Final', '01-FV-1001', 83700, 0, 2583700),
  (3, '01', 1795535100, 'INGRESO', 'Venta de contado 01-FV-1003', '71654321', 'Carlos Mejia Restrepo', '01-FV-1003', 382400, 0, 2966100),
  (4, '02', 1795611600, 'INGRESO', 'Venta de contado 02-FN-511', '001', 'Consumidor Final', '02-FN-511', 130400, 0, 3096500),
  (5, '01', 1795856400, 'INGRESO', 'Pago factura 01-FV-1002', '900455120', 'Construcciones Andinas Ltda', '01-FV-1002', 1078250, 0, 4174750),
  (6, '01', 1795881600, 'INGRESO', 'Abono factura 01-FV-1004', '800201345', 'Ferreteria La Llave SAS', '01-FV-1004', 800000, 0, 4974750),
  (7, '01', 1796036400, 'EGRESO', 'Pago factura proveedor 01-FC-201', '860001234', 'Distribuidora Tornillos y Mas SA', '01-FC-201', 0, 928200, 4046550),
  (8, '01', 1796139000, 'EGRESO', 'Pago contra entrega 01-FC-204', '860001234', 'Distribuidora Tornillos y Mas SA', '01-FC-204', 0, 2713200, 1333350),
  (9, '01', 1796293200, 'INGRESO', 'Venta de contado 01-FV-1005', '002', 'Cliente Generico', '01-FV-1005', 131900, 0, 1465250),
  (10, '01', 1796578200, 'EGRESO', 'Servicios publicos noviembre', '', '', '-', 0, 412300, 1052950),
  (11, '01', 1796816700, 'INGRESO', 'Venta de contado 01-FV-1007', '001', 'Consumidor Final', '01-FV-1007', 211000, 0, 1263950),
  (12, '01', 1796925600, 'EGRESO', 'Consignacion bancaria', '', '', '-', 0, 1000000, 263950);

-- Stock movements; saldo is the stock of the product in that warehouse after the movement
INSERT INTO kardex (id, codigo, fecha, cCostos, concepto, documento, tercero, entra, sale, saldo, precio, s1, s2, s3) VALUES
  (1, 'TAL-500', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 2, 0, 2, 210000, 'TAL500-2610-0001,TAL500-2610-0002', '', ''),
  (2, 'PUL-410', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 1, 0, 1, 260000, 'PUL410-2610-0001', '', ''),
  (3, 'MAR-16', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 6, 0, 6, 18500, '', '', ''),
  (4, 'DES-6', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 4, 0, 4, 21000, '', '', ''),
  (5, 'CIN-5', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 10, 0, 10, 9800, '', '', ''),
  (6, 'TOR-14', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 40, 0, 40, 5200, '', '', ''),
  (7, 'CAB-12', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 300, 0, 300, 1850, '', '', ''),
  (8, 'BOM-LED', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 20, 0, 20, 4200, '', '', ''),
  (9, 'CIN-AIS', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 10, 0, 10, 2900, '', '', ''),
  (10, 'CEM-50', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 15, 0, 15, 28500, '', '', ''),
  (11, 'LIB-RETIE', 1793530800, '01', 'Saldo inicial', 'INI-2026', '', 5, 0, 5, 38000, '', '', ''),
  (12, 'MAR-16', 1793530800, '02', 'Saldo inicial', 'INI-2026', '', 4, 0, 4, 18500, '', '', ''),
  (13, 'DES-6', 1793530800, '02', 'Saldo inicial', 'INI-2026', '', 3, 0, 3, 21000, '', '', ''),
  (14, 'TOR-14', 1793530800, '02', 'Saldo inicial', 'INI-2026', '', 12, 0, 12, 5200, '', '', ''),
  (15, 'BOM-LED', 1793530800, '02', 'Saldo inicial', 'INI-2026', '', 30, 0, 30, 4200, '', '', ''),
  (16, 'CIN-AIS', 1793530800, '02', 'Saldo inicial', 'INI-2026', '', 6, 0, 6, 2900, '', '', ''),
  (17, 'TOR-14', 1793618100, '01', 'Compra', '01-FC-201', 'Distribuidora Tornillos y Mas SA', 150, 0, 190, 5200, '', '', ''),
  (18, 'CAB-12', 1793889600, '01', 'Compra', '01-FC-202', 'Importadora Electrica del Caribe SAS', 1000, 0, 1300, 1850, '', '', ''),
  (19, 'BOM-LED', 1793889600, '01', 'Compra', '01-FC-202', 'Importadora Electrica del Caribe SAS', 60, 0, 80, 4200, '', '', ''),
  (20, 'CIN-AIS', 1793889600, '01', 'Compra', '01-FC-202', 'Importadora Electrica del Caribe SAS', 50, 0, 60, 2900, '', '', ''),
  (21, 'TAL-500', 1794826200, '01', 'Compra', '01-FC-203', 'Herramientas Profesionales SAS', 6, 0, 8, 210000, 'TAL500-2611-0001,TAL500-2611-0002,TAL500-2611-0003,TAL500-2611-0004,TAL500-2611-0005,TAL500-2611-0006', '', ''),
  (22, 'PUL-410', 1794826200, '01', 'Compra', '01-FC-203', 'Herramientas Profesionales SAS', 4, 0, 5, 260000, 'PUL410-2611-0001,PUL410-2611-0002,PUL410-2611-0003,PUL410-2611-0004', '', ''),
  (23, 'MAR-16', 1794826200, '01', 'Compra', '01-FC-203', 'Herramientas Profesionales SAS', 35, 0, 41, 18500, '', '', ''),
  (24, 'DES-6', 1794826200, '01', 'Compra', '01-FC-203', 'Herramientas Profesionales SAS', 20, 0, 24, 21000, '', '', ''),
  (25, 'CIN-5', 1794826200, '01', 'Compra', '01-FC-203', 'Herramientas Profesionales SAS', 40, 0, 50, 9800, '', '', ''),
  (26, 'MAR-16', 1795017600, '01', 'Consumo en produccion', '01-OP-1', 'Empleado Generico', 0, 3, 38, 18500, '', '', ''),
  (27, 'DES-6', 1795017600, '01', 'Consumo en produccion', '01-OP-1', 'Empleado Generico', 0, 3, 21, 21000, '', '', ''),
  (28, 'CIN-5', 1795017600, '01', 'Consumo en produccion', '01-OP-1', 'Empleado Generico', 0, 3, 47, 9800, '', '', ''),
  (29, 'KIT-BAS', 1795017600, '01', 'Produccion', '01-OP-1', 'Empleado Generico', 3, 0, 3, 49300, '', '', ''),
  (30, 'TAL-500', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 2, 6, 210000, 'TAL500-2611-0005,TAL500-2611-0006', '', ''),
  (31, 'TAL-500', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 2, 0, 2, 210000, 'TAL500-2611-0005,TAL500-2611-0006', '', ''),
  (32, 'PUL-410', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 1, 4, 260000, 'PUL410-2611-0004', '', ''),
  (33, 'PUL-410', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 1, 0, 1, 260000, 'PUL410-2611-0004', '', ''),
  (34, 'MAR-16', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 8, 30, 18500, '', '', ''),
  (35, 'MAR-16', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 8, 0, 12, 18500, '', '', ''),
  (36, 'DES-6', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 8, 13, 21000, '', '', ''),
  (37, 'DES-6', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 8, 0, 11, 21000, '', '', ''),
  (38, 'CIN-5', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 6, 41, 9800, '', '', ''),
  (39, 'CIN-5', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 6, 0, 6, 9800, '', '', ''),
  (40, 'TOR-14', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 40, 150, 5200, '', '', ''),
  (41, 'TOR-14', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 40, 0, 52, 5200, '', '', ''),
  (42, 'CAB-12', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 200, 1100, 1850, '', '', ''),
  (43, 'CAB-12', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 200, 0, 200, 1850, '', '', ''),
  (44, 'BOM-LED', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 20, 60, 4200, '', '', ''),
  (45, 'BOM-LED', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 20, 0, 50, 4200, '', '', ''),
  (46, 'CIN-AIS', 1795081200, '01', 'Traslado a 02', '01-TR-4', 'Empleado Generico', 0, 10, 50, 2900, '', '', ''),
  (47, 'CIN-AIS', 1795081200, '02', 'Traslado desde 01', '01-TR-4', 'Empleado Generico', 10, 0, 16, 2900, '', '', ''),
  (48, 'MAR-16', 1795169100, '01', 'Venta', '01-FV-1001', 'Consumidor Final', 0, 2, 28, 18500, '', '', ''),
  (49, 'CIN-5', 1795169100, '01', 'Venta', '01-FV-1001', 'Consumidor Final', 0, 1, 40, 9800, '', '', ''),
  (50, 'CEM-50', 1795260600, '01', 'Venta', '01-FV-1002', 'Construcciones Andinas Ltda', 0, 10, 5, 28500, '', '', ''),
  (51, 'TOR-14', 1795260600, '01', 'Venta', '01-FV-1002', 'Construcciones Andinas Ltda', 0, 30, 120, 5200, '', '', ''),
  (52, 'CAB-12', 1795260600, '01', 'Venta', '01-FV-1002', 'Construcciones Andinas Ltda', 0, 150, 950, 1850, '', '', ''),
  (53, 'TAL-500', 1795535100, '01', 'Venta', '01-FV-1003', 'Carlos Mejia Restrepo', 0, 1, 5, 210000, 'TAL500-2611-0001', '', ''),
  (54, 'BOM-LED', 1795535100, '01', 'Venta', '01-FV-1003', 'Carlos Mejia Restrepo', 0, 6, 54, 4200, '', '', ''),
  (55, 'BOM-LED', 1795611600, '02', 'Venta', '02-FN-511', 'Consumidor Final', 0, 12, 38, 4200, '', '', ''),
  (56, 'CIN-AIS', 1795611600, '02', 'Venta', '02-FN-511', 'Consumidor Final', 0, 4, 12, 2900, '', '', ''),
  (57, 'BOM-LED', 1795716000, '01', 'Merma', '01-ME-1', 'Empleado Generico', 0, 2, 52, 4200, '', '', ''),
  (58, 'TOR-14', 1795781400, '01', 'Venta', '01-FV-1004', 'Ferreteria La Llave SAS', 0, 50, 70, 5200, '', '', ''),
  (59, 'CIN-AIS', 1795781400, '01', 'Venta', '01-FV-1004', 'Ferreteria La Llave SAS', 0, 20, 30, 2900, '', '', ''),
  (60, 'BOM-LED', 1795781400, '01', 'Venta', '01-FV-1004', 'Ferreteria La Llave SAS', 0, 30, 22, 4200, '', '', ''),
  (61, 'TAL-500', 1795857300, '03', 'Devolucion de cliente', '01-DV-1', 'Carlos Mejia Restrepo', 1, 0, 1, 210000, 'TAL500-2611-0001', '', ''),
  (62, 'CIN-AIS', 1795972200, '01', 'Consumo interno', '01-CO-1', 'Empleado Generico', 0, 2, 28, 2900, '', '', ''),
  (63, 'TOR-14', 1796032800, '01', 'Consignacion', '01-CS-1', 'Ferreteria La Llave SAS', 0, 10, 60, 5200, '', '', ''),
  (64, 'CEM-50', 1796138400, '01', 'Compra', '01-FC-204', 'Distribuidora Tornillos y Mas SA', 80, 0, 85, 28500, '', '', ''),
  (65, 'CAB-12', 1796203800, '01', 'Traslado a 02', '01-TR-5', 'Empleado Generico', 0, 100, 850, 1850, '', '', ''),
  (66, 'CAB-12', 1796203800, '02', 'Traslado desde 01', '01-TR-5', 'Empleado Generico', 100, 0, 300, 1850, '', '', ''),
  (67, 'KIT-BAS', 1796293200, '01', 'Venta', '01-FV-1005', 'Cliente Generico', 0, 1, 2, 49300, '', '', ''),
  (68, 'LIB-RETIE', 1796293200, '01', 'Venta', '01-FV-1005', 'Cliente Generico', 0, 1, 4, 38000, '', '', ''),
  (69, 'TAL-500', 1796403600, '02', 'Venta', '02-FN-512', 'Carlos Mejia Restrepo', 0, 1, 1, 210000, 'TAL500-2611-0005', '', ''),
  (70, 'TOR-14', 1796403600, '02', 'Venta', '02-FN-512', 'Carlos Mejia Restrepo', 0, 4, 48, 5200, '', '', ''),
  (71, 'PUL-410', 1796488200, '01', 'Venta', '01-FV-1006', 'Construcciones Andinas Ltda', 0, 1, 3, 260000, 'PUL410-2611-0001', '', ''),
  (72, 'CAB-12', 1796488200, '01', 'Venta', '01-FV-1006', 'Construcciones Andinas Ltda', 0, 300, 550, 1850, '', '', ''),
  (73, 'CIN-AIS', 1796488200, '01', 'Venta', '01-FV-1006', 'Construcciones Andinas Ltda', 0, 10, 18, 2900, '', '', ''),
  (74, 'TOR-14', 1796637600, '01', 'Reintegro de consignacion', '01-RI-1', 'Ferreteria La Llave SAS', 4, 0, 64, 5200, '', '', ''),
  (75, 'BOM-LED', 1796738400, '01', 'Traslado a 03', '01-TR-6', 'Empleado Generico', 0, 6, 16, 4200, '', '', ''),
  (76, 'BOM-LED', 1796738400, '03', 'Traslado desde 01', '01-TR-6', 'Empleado Generico', 6, 0, 6, 4200, '', '', ''),
  (77, 'MAR-16', 1796816700, '01', 'Venta', '01-FV-1007', 'Consumidor Final', 0, 1, 27, 18500, '', '', ''),
  (78, 'DES-6', 1796816700, '01', 'Venta', '01-FV-1007', 'Consumidor Final', 0, 1, 12, 21000, '', '', ''),
  (79, 'CEM-50', 1796816700, '01', 'Venta', '01-FV-1007', 'Consumidor Final', 0, 4, 81, 28500, '', '', '');

-- Stock per warehouse and its shelf location (aisle, row, column, level)
INSERT INTO exs (id, codigo, cCostos, exs, uBodega, uFila, uColumna, uNivel) VALUES
  (1, 'BOM-LED', '01', 16, 'P3', 'B', '01', '2'),
  (2, 'CAB-12', '01', 550, 'P3', 'A', '01', '1'),
  (3, 'CEM-50', '01', 81, 'P4', 'PISO', '01', '1'),
  (4, 'CIN-5', '01', 40, 'P1', 'B', '03', '1'),
  (5, 'CIN-AIS', '01', 18, 'P3', 'B', '02', '2'),
  (6, 'DES-6', '01', 12, 'P1', 'B', '02', '1'),
  (7, 'KIT-BAS', '01', 2, 'P1', 'C', '01', '1'),
  (8, 'LIB-RETIE', '01', 4, 'P5', 'A', '01', '3'),
  (9, 'MAR-16', '01', 27, 'P1', 'B', '01', '1'),
  (10, 'PUL-410', '01', 3, 'P1', 'A', '02', '2'),
  (11, 'TAL-500', '01', 5, 'P1', 'A', '01', '2'),
  (12, 'TOR-14', '01', 64, 'P2', 'A', '01', '1'),
  (13, 'BOM-LED', '02', 38, 'V2', 'B', '02', '2'),
  (14, 'CAB-12', '02', 300, 'V2', 'B', '01', '1'),
  (15, 'CIN-5', '02', 6, 'V1', 'B', '03', '1'),
  (16, 'CIN-AIS', '02', 12, 'V2', 'B', '03', '2'),
  (17, 'DES-6', '02', 11, 'V1', 'B', '02', '1'),
  (18, 'MAR-16', '02', 12, 'V1', 'B', '01', '1'),
  (19, 'PUL-410', '02', 1, 'V1', 'A', '02', '1'),
  (20, 'TAL-500', '02', 1, 'V1', 'A', '01', '1'),
  (21, 'TOR-14', '02', 48, 'V2', 'A', '01', '1'),
  (22, 'BOM-LED', '03', 6, 'M1', 'A', '02', '1'),
  (23, 'TAL-500', '03', 1, 'M1', 'A', '01', '1');

-- Serial-numbered units in stock, one row per unit
INSERT INTO exs_con (id, idExs, codigo, cCostos, s1, s2, s3) VALUES
  (1, 10, 'PUL-410', '01', 'PUL410-2610-0001', 'Garantia 12 meses', 'Lote 2611'),
  (2, 10, 'PUL-410', '01', 'PUL410-2611-0002', 'Garantia 12 meses', 'Lote 2611'),
  (3, 10, 'PUL-410', '01', 'PUL410-2611-0003', 'Garantia 12 meses', 'Lote 2611'),
  (4, 19, 'PUL-410', '02', 'PUL410-2611-0004', 'Garantia 12 meses', 'Lote 2611'),
  (5, 11, 'TAL-500', '01', 'TAL500-2610-0001', 'Garantia 12 meses', 'Lote 2611'),
  (6, 11, 'TAL-500', '01', 'TAL500-2610-0002', 'Garantia 12 meses', 'Lote 2611'),
  (7, 23, 'TAL-500', '03', 'TAL500-2611-0001', 'Garantia 12 meses', 'Revision tecnica'),
  (8, 11, 'TAL-500', '01', 'TAL500-2611-0002', 'Garantia 12 meses', 'Lote 2611'),
  (9, 11, 'TAL-500', '01', 'TAL500-2611-0003', 'Garantia 12 meses', 'Lote 2611'),
  (10, 11, 'TAL-500', '01', 'TAL500-2611-0004', 'Garantia 12 meses', 'Lote 2611'),
  (11, 20, 'TAL-500', '02', 'TAL500-2611-0006', 'Garantia 12 meses', 'Lote 2611');
