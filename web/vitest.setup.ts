// Shared by the page tests: a wait for something on the screen ends as soon as it shows, so its
// ceiling only bounds a hang; a busy machine may take seconds over what takes milliseconds here.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 30_000 });
