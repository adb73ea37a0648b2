/** The service's web site: base of the page's relative links and of its links to the service. */
export const SERVICE_ORIGIN = 'https://quorvallen.com';

/** The site's host name, as shown to the writer. */
export const SERVICE_HOST = new URL(SERVICE_ORIGIN).host;
