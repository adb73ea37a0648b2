// The service as the benchmarks meet it: the local stand-in, linked by default and asking every
// second, a throwaway keyring for the key, and a home whose browser approves the link.

/** Answers `{ folders, control, env, stop }`: the home, the stand-in's control, the program's environment, and the end of both. */
export async function startServiceStandin() {
  const { startStandin } = await import('../../standin/server.mjs');
  const { standinControl } = await import('../../standin/client.mjs');
  const { homeWithBrowser, startKeyring } = await import('../service.mjs');
  const standin = await startStandin();
  const control = standinControl(standin.url);
  await control.linkDefaults({ interval: 1 });
  const keyring = await startKeyring();
  const { folders } = await homeWithBrowser();
  return {
    folders,
    control,
    env: { QW_SERVICE_BASE: standin.url, DBUS_SESSION_BUS_ADDRESS: keyring.address },
    async stop() {
      keyring.stop();
      await standin.close();
    },
  };
}
