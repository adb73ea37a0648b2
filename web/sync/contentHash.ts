// The hash a link keeps of the text last synced; it equals the native side's digest of that text.

const encoder = new TextEncoder();

export async function contentHash(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', encoder.encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}
