-- W1 on the demo database's schema: point query of inventario by codigo.
-- env: BENCH_TOKEN (required)
local token = os.getenv("BENCH_TOKEN") or ""
local codigos = { "BOM-LED", "CAB-12", "CEM-50", "CIN-5", "CIN-AIS", "DES-6", "KIT-BAS",
  "KIT-ELEC", "MAR-16", "PUL-410", "TAL-500", "TOR-14" }
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Connection"] = "close"
function init(args) math.randomseed(4242) end
request = function()
  local c = codigos[math.random(1, #codigos)]
  return wrk.format(nil, nil, nil, '{"action":"query","token":"' .. token ..
    '","queries":[{"Query":"SELECT codigo, nombre FROM inventario WHERE codigo = @c",' ..
    '"Parameters":{"c":"' .. c .. '"}}]}')
end
