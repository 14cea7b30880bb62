-- Mixed load on the four routes: of every eight requests five "ver", one "tovrel", one
-- "dynmnlz" and one "him" of today's first five samples.
local paths = { "/api/ver", "/api/tovrel", "/api/ver", "/api/dynmnlz",
                "/api/ver", "/api/him?days=0&rowend=5", "/api/ver", "/api/ver" }
local sent = 0

function request()
  sent = sent + 1
  return wrk.format("GET", paths[(sent % #paths) + 1])
end
