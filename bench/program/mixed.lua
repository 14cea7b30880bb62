-- Mixed load on the four routes, stopping each thread after its share of DYN_REQUESTS requests
-- (the count is given as the first script argument, the number of threads as the second).
local paths = { "/api/ver", "/api/ver", "/api/ver", "/api/ver", "/api/ver",
                "/api/tovrel", "/api/dynmnlz", "/api/him?days=0&rowend=5" }
local budget = 0
local sent = 0
local done = 0

function init(args)
  budget = math.floor(tonumber(args[1]) / tonumber(args[2]))
end

function request()
  sent = sent + 1
  return wrk.format("GET", paths[(sent % #paths) + 1])
end

function response(status, headers, body)
  done = done + 1
  if done >= budget then wrk.thread:stop() end
end
