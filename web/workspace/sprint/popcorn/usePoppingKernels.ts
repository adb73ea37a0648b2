import { useEffect, useRef, useState } from 'react';
import { useSprintClock, type TimerHandle } from '../clock';
import type { SprintHeat } from '../heat';
import { KERNEL_LIFE_MS, MAX_KERNELS_IN_AIR, kernelWait, popKernel, type Kernel, type RandomSource } from './popcornGeometry';

/** Kernels flying out of the pot while it is on the heat; none otherwise. */
export function usePoppingKernels(active: boolean, heat: SprintHeat, random: RandomSource = Math.random): Kernel[] {
  const clock = useSprintClock();
  const [kernels, setKernels] = useState<Kernel[]>([]);
  const landings = useRef(new Set<TimerHandle>());
  const nextId = useRef(0);

  // Kernels already in the air land on their own time, whatever the heat does meanwhile.
  useEffect(() => {
    const pending = landings.current;
    return () => {
      pending.forEach((handle) => clock.clearTimeout(handle));
      pending.clear();
      setKernels([]);
    };
  }, [active, clock]);

  useEffect(() => {
    if (!active) return;
    let waiting: TimerHandle = 0;
    const pop = () => {
      const kernel = popKernel(nextId.current++, random);
      setKernels((current) => (current.length >= MAX_KERNELS_IN_AIR ? current : [...current, kernel]));
      const landing = clock.setTimeout(() => {
        landings.current.delete(landing);
        setKernels((current) => current.filter((k) => k.id !== kernel.id));
      }, KERNEL_LIFE_MS);
      landings.current.add(landing);
      waiting = clock.setTimeout(pop, kernelWait(heat, random));
    };
    waiting = clock.setTimeout(pop, kernelWait(heat, random));
    return () => clock.clearTimeout(waiting);
  }, [active, heat, random, clock]);

  return kernels;
}
